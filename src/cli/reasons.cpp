/*
 * Holds the table of failure reasons: each entry pairs a Reason with its log prefix and its manual
 * sentence. A compile-time check makes sure that entry i carries the Reason whose value is i.
 * Because of that check, reasonMessage can index the table by the enumeration's value instead of
 * searching it. reasonTable hands out the same array in enumeration order for anyone listing the
 * reasons. Each fatal log line is built as a prefix followed by a detail.
 */
#include "cli/reasons.h"

#include <array>

namespace cli {

namespace {

// Class template argument deduction makes this a std::array of ReasonEntry, sized by the number of
// entries. A new Reason needs its entry here at the matching position, or the static_assert below
// stops the build. Most prefixes end with their separator. Two prefixes are the whole message:
// noRequests and outOfMemory. The prefix of unreadableFileConfiguration is empty, so its message
// is the detail alone.
constexpr std::array table{
    ReasonEntry{Reason::invalidArguments, "invalid arguments: ",
                "a request word or parameter that cannot be read: \"illegal parameter without request\", "
                "\"illegal duplicate parameter\", \"invalid parameter\" (a source that cannot be read or "
                "decoded), \"invalid coercion\" (a value that does not fit its type)."},
    ReasonEntry{Reason::unreadableFileConfiguration, "",
                "the file of -from-file-configuration cannot be read or is no request list: the reader's "
                "message alone, without a prefix."},
    ReasonEntry{Reason::invalidFormat, "invalid format: ",
                "-format is neither plist nor json (checked before any request or parameter is read, and "
                "only when the requests are to be sent)."},
    ReasonEntry{Reason::moduleUnavailable, "online module unavailable: ",
                "the part of the program that talks to daemons cannot be loaded; the loader's reason "
                "follows."},
    ReasonEntry{Reason::localServiceUnavailable, "local service unavailable: ",
                "no -url was given, and this system cannot look up the local daemon."},
    ReasonEntry{Reason::invalidUrl, "invalid URL: ",
                "a URL that cannot be parsed, or a port outside 1 to 65535."},
    ReasonEntry{Reason::networkServiceUnavailable, "network service unavailable: ",
                "a dnssd:// name that no daemon announced within 30 seconds, or one with no usable "
                "address."},
    ReasonEntry{Reason::invalidPinnedKey, "invalid pinned key: ", "a -pinned-key value that is no list of pins."},
    ReasonEntry{Reason::invalidConnection, "invalid connection: ",
                "the daemon cannot be reached (\"missing port in address\" for lv://<host> without a "
                "port), the TLS handshake failed, or its key matches no pin."},
    ReasonEntry{Reason::invalidClientCertificate, "invalid client certificate: ",
                "-client-certificate or -client-key cannot be read, or they do not belong together (read "
                "only when the daemon asks for a certificate)."},
    ReasonEntry{Reason::invalidSend, "invalid send: ",
                "the request could not be sent, the connection ended, the daemon sent a malformed "
                "request (\"malformed auth reply\"), or no reply came within 5 seconds of the request "
                "leaving this machine (\"context deadline exceeded\"). A request whose reply did not "
                "come may still have been applied."},
    ReasonEntry{Reason::invalidReply, "invalid reply: ", "a reply that is not a valid response."},
    ReasonEntry{Reason::responseError, "response error: ",
                "the daemon refused the request; the status's name follows: \"Request Failed\" (-400), "
                "\"Badly Formed Request\" (-401), \"Unknown Object\" (-402), \"Unknown Element\" (-403), "
                "\"Missing Parameter\" (-404), \"Invalid Parameter\" (-405), \"Write Denied\" (-501), "
                "\"Read Denied\" (-502), \"Invalid Response\" (-1000)."},
    ReasonEntry{Reason::authorizationRequired, "authorization required: ",
                "the daemon asked for a sign-in again after one succeeded (see SIGN-IN)."},
    ReasonEntry{Reason::authenticationFailed, "authentication failed: ",
                "a sign-in that did not succeed (see SIGN-IN)."},
    ReasonEntry{Reason::invalidNetrc, "invalid netrc file at ",
                "the -netrc file, named in quotes, cannot be read or parsed."},
    ReasonEntry{Reason::illegalFormat, "illegal format: ",
                "the results cannot be written in the chosen format (a real that is infinite or not a "
                "number in JSON, a date outside the years 0 to 9999)."},
    ReasonEntry{Reason::invalidOutput, "invalid output: ", "the results could not be written to standard output."},
    ReasonEntry{Reason::invalidBrowse, "invalid: ", "-browse could not listen on the local network."},
    ReasonEntry{Reason::encodingRequests, "encoding requests: ",
                "the requests cannot be written as a file configuration: a date outside the years 0 to "
                "9999, or a key or text holding a character XML 1.0 cannot carry (a control character "
                "other than tab, line feed and carriage return, U+FFFE or U+FFFF), which is named; the "
                "file is left as it was."},
    ReasonEntry{Reason::fileConfiguration, "file configuration: ",
                "a file configuration, or its folder, could not be written."},
    ReasonEntry{Reason::noRequests, "at least one request is required",
                "-as-file-configuration was given no request."},
    ReasonEntry{Reason::macosRequired, "macOS (darwin) is required: ",
                "-as-file-configuration on another system, whose name follows."},
    ReasonEntry{Reason::user, "user: ", "-as-file-configuration cannot find the current user."},
    ReasonEntry{Reason::rootRequired, "user root (0) is required: ",
                "-as-file-configuration run by another user, whose name and id follow."},
    ReasonEntry{Reason::outOfMemory, "out of memory", "memory ran out."},
};

// Compares each entry's reason with its index. For example, entry 7 must be invalidPinnedKey,
// whose value is 7. A missing, extra or swapped entry moves a later reason off its index.
// Requiring outOfMemory last also stops a table that is shorter than the enumeration. Together
// these make the lengths match, as long as outOfMemory stays the enumeration's last member.
consteval bool oneEntryPerReasonInOrder() {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (static_cast<std::size_t>(table[i].reason) != i) return false;
  }
  return table.back().reason == Reason::outOfMemory;
}
// This runs at compile time, so a table out of step with the enumeration fails the build instead
// of printing a wrong prefix.
static_assert(oneEntryPerReasonInOrder(), "one entry per Reason, in the enumeration's order");

}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const ReasonEntry> reasonTable() { return table; }

// Indexing relies on the order check above. For example, reasonMessage(Reason::invalidUrl, "x")
// gives "invalid URL: x". With the default empty detail, noRequests gives its fixed text alone.
std::string reasonMessage(Reason reason, std::string_view detail) {
  std::string message(table[static_cast<std::size_t>(reason)].prefix);
  message += detail;
  return message;
}

}  // namespace cli
