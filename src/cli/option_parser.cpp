/*
 * Parses the command line into Options from a compile-time table of option definitions sorted by
 * name, and prints the usage listing from the same table. Each definition, built by flag, text or
 * shorthand, points at a bool or string member of Options. parseOptions reads the leading dash
 * arguments, stores values through those member pointers, then runs each text option's check on
 * the last value given for its member. Checks that matter only when requests are sent (runCheck)
 * are skipped while parsing and run later by checkRequestRunOptions. The words after the options
 * are returned untouched.
 */
#include "cli/option_parser.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <string_view>

#include "cli/key_pins.h"
#include "value/format.h"

namespace cli {

namespace {

// How a text option's value is described: its placeholder name, its kind and, for a choice, the
// words; `check` validates it when it is given.
struct OptionValue {
  // The placeholder word, copied to valueName, such as "path" or "URL".
  std::string_view name;
  // ValueKind::path is what makes text give the option checkPath when it has no check of its own.
  ValueKind kind;
  std::string_view choices = {};
  // Run by parseOptions on the last value given; when it is null for a path, text puts checkPath
  // in its place.
  value::Result<void> (*check)(std::string_view) = nullptr;
  // Never called by parseOptions; checkRequestRunOptions calls it before requests are sent.
  ReasonedResult (*runCheck)(std::string_view) = nullptr;
};

// A path option given an empty value, as an unset shell variable gives it, would otherwise read
// as not given at all: a script that meant to write a file would send its requests instead.
value::Result<void> checkPath(std::string_view path) {
  if (path.empty()) return value::fail("no path given");
  return {};
}

// A boolean option: parseOptions sets the member to true, or to the value joined after '=' as read
// by parseBoolean.
constexpr auto flag(std::string_view name, bool Options::*member, std::string_view help,
                    std::string_view manual) {
  return OptionDefinition{.name = name, .help = help, .flag = member, .manual = manual};
}
constexpr auto text(std::string_view name, std::string Options::*member, std::string_view help,
                    OptionValue value, std::string_view manual, std::string_view defaultText = {}) {
  // Path options without their own check get checkPath, so each of them refuses an empty value.
  // Options of any other kind keep their check, which may be none.
  return OptionDefinition{.name = name, .help = help, .text = member, .defaultText = defaultText,
                          .manual = manual, .valueName = value.name, .valueKind = value.kind,
                          .choices = value.choices,
                          .check = value.check || value.kind != ValueKind::path ? value.check : checkPath,
                          .runCheck = value.runCheck};
}
template <class Member>
constexpr auto shorthand(std::string_view name, Member member, std::string_view help,
                         std::string_view longName) {
  // A shorthand carries no manual, check or runCheck, so a value given through -u is never checked
  // while parsing.
  OptionDefinition option{.name = name, .help = help, .shorthandOf = longName};
  // The member's type chooses the field, so one helper serves the bool shorthands (-h, -v) and the
  // string one (-u).
  if constexpr (std::is_same_v<Member, bool Options::*>) {
    option.flag = member;
  } else {
    option.text = member;
  }
  return option;
}

// An empty value is refused too: an unset shell variable must not turn pinning off.
value::Result<void> checkKeyPins(std::string_view text) {
  // Only success matters here; the parsed digests are discarded.
  if (auto pins = parseKeyPins(text); !pins) return std::unexpected(pins.error());
  return {};
}

// Checked only when the requests are to be sent: writing a file configuration ignores -format.
ReasonedResult checkFormat(std::string_view text) {
  // Any word that formatNamed finds passes. Any other word fails with Reason::invalidFormat,
  // carrying the word as given.
  if (formatNamed(text)) return {};
  return std::unexpected(ReasonedFailure{Reason::invalidFormat, std::string(text)});
}

// Kept in byte order of the names: the usage listing is printed in this order.
// Manual texts are plain sentences: the generator escapes them for the manual page, and writes
// <word> as a placeholder (italics) and -name as an option (bold).
constexpr std::array definitions{
    flag("as-file-configuration", &Options::asFileConfiguration,
         "Use file configuration to apply requests without responses (macOS only).",
         "Install the requests as the daemon's file configuration and have the daemon reload it, "
         "instead of sending them; no responses are printed. Only on macOS, where it needs the "
         "rights to write the daemon's configuration folder; elsewhere the run fails."),
    flag("authenticate-on-connect", &Options::authenticateOnConnect,
         "Authenticate after connecting before requests.",
         "Sign in right after connecting, before the first request, instead of waiting for the "
         "daemon to ask."),
    flag("browse", &Options::browse,
         "List clients in the local DNS Service Discovery (dnssd://) domain.",
         "Print the daemons announced by DNS Service Discovery on the local network, one "
         "dnssd:// address a line, for 30 seconds, then exit."),
    flag("cert-create", &Options::certCreate, "Reserved for Tarnwick.",
         "Reserved for the maker: write a new key and self-signed certificate as a PKCS#12 "
         "bundle to standard output."),
    text("client-certificate", &Options::clientCertificate,
         "Path to client PEM encoded X.509 certificate", {"path", ValueKind::path},
         "A PEM file with the client certificate and its chain, offered with the key of "
         "-client-key when the daemon asks for one."),
    text("client-key", &Options::clientKey, "Path to client PEM encoded X.509 key",
         {"path", ValueKind::path},
         "A PEM file with the private key of -client-certificate."),
    text("debug", &Options::debug, "Path to write debugging information for Tarnwick and exit.",
         {"path", ValueKind::path},
         "Write debugging information for the maker to <path> and exit. Not supported by this "
         "build: it reports so and exits with status 1."),
    text("file-configuration", &Options::toFileConfiguration,
         "Path to write requests for file configuration then exit; dash (-) for stdout. "
         "Deprecated, prefer 'to-file-configuration'.",
         {"path", ValueKind::path}, "Deprecated name of -to-file-configuration."),
    text("format", &Options::format, "Output format (plist, json).",
         {"format", ValueKind::choice, formatChoices, nullptr, checkFormat},
         "Print the results as an XML property list (plist) or as JSON (json). Another word ends "
         "the run with status 1 before any request is read or sent.", defaultFormat),
    text("from-file-configuration", &Options::fromFileConfiguration,
         "Path to read requests from file configuration then exit; dash (-) for stdin",
         {"path", ValueKind::path},
         "Read the requests from a property list (binary, XML or text form) at <path>, or from "
         "standard input for -, instead of the request words, and send them."),
    shorthand("h", &Options::help, "Show this help message and exit. (shorthand)", "help"),
    flag("help", &Options::help, "Show this help message and exit.",
         "Print the options on standard error and the request notation on standard output, then "
         "exit."),
    flag("legal", &Options::legal, "Show legal notices and exit.",
         "Print the copyright and the licences of the libraries used, then exit."),
    text("netrc", &Options::netrc, "Path to netrc file for authentication",
         {"path", ValueKind::path},
         "Read the sign-in credentials from a netrc file: the entry whose machine is the URL's "
         "host and port as written."),
    text("pinned-key", &Options::pinnedKey,
         "Public key pin of the daemon: sha256// and the Base64 SHA-256 of its "
         "SubjectPublicKeyInfo; several separated by ';'.",
         {"pins", ValueKind::none, {}, checkKeyPins},
         "Talk only to a daemon whose public key matches one of the <pins>, each sha256// and the "
         "Base64 SHA-256 digest of the key's SubjectPublicKeyInfo, several separated by ;. The key "
         "is checked right after the TLS handshake, before any request or credential is sent; a "
         "daemon with another key ends the run with status 1. An empty value is an option error, so "
         "an unset shell variable never turns pinning off. See KEY PINS for how to compute a pin."),
    flag("sun-trigger", &Options::sunTrigger, "Reserved for Tarnwick.",
         "Reserved for the maker: read a sun event and a place as JSON on standard input and "
         "print the next time of that event."),
    text("to-file-configuration", &Options::toFileConfiguration,
         "Path to write requests for file configuration then exit; dash (-) for stdout",
         {"path", ValueKind::path},
         "Write the requests as an XML property list to <path>, or to standard output for -, "
         "instead of sending them, then exit."),
    shorthand("u", &Options::url, "URL to connect to (lv://, dnssd://). (shorthand)", "url"),
    text("url", &Options::url, "URL to connect to (lv://, dnssd://).",
         {"URL", ValueKind::url, "lv:// dnssd://"},
         "The daemon: lv://<host>:<port> over TCP (port 1 to 65535), lv://</path> for a Unix "
         "socket, lv:// for the local daemon's socket, or dnssd://<name> for a daemon announced on "
         "the local network. "
         "Without it the run fails, since this system cannot look up the local daemon."),
    shorthand("v", &Options::version, "Show version details and exit. (shorthand)", "version"),
    flag("verbose", &Options::verbose, "Show progress and debugging information.",
         "Log progress and the reason of a failure on standard error."),
    flag("version", &Options::version, "Show version details and exit.",
         "Print the version line and exit."),
};

// Evaluated at compile time. Strict '<' on string_view compares bytes, so a duplicate name also
// fails, while "h" sorts before "help" as its prefix.
consteval bool sortedByName() {
  for (std::size_t i = 1; i < definitions.size(); ++i) {
    if (!(definitions[i - 1].name < definitions[i].name)) return false;
  }
  return true;
}
static_assert(sortedByName());

// Exact, case-sensitive match over the table: an abbreviated name such as -verb is not found.
const OptionDefinition* findOption(std::string_view name) {
  for (const OptionDefinition& option : definitions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// Only these twelve spellings count, so -verbose=yes is a parse error. Returns whether the text
// was recognised and writes result only in that case.
bool parseBoolean(std::string_view text, bool& result) {
  for (std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (text == yes) return result = true, true;
  }
  for (std::string_view no : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (text == no) return result = false, true;
  }
  return false;
}

}  // namespace

// A word's position among the space-separated words of formatChoices is its Format value, so the
// enum's order must follow the words. For example, with choices "plist json", "json" matches at
// index 1.
std::optional<Format> formatNamed(std::string_view word) {
  std::string_view rest = formatChoices;
  for (int index = 0; !rest.empty(); ++index) {
    const std::size_t space = rest.find(' ');
    if (rest.substr(0, space) == word) return static_cast<Format>(index);
    // After the last word, find gives npos, and rest is emptied to end the loop. substr(npos + 1)
    // would wrap to 0 and rescan the whole list forever.
    rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
  }
  return std::nullopt;
}

// A span over the static table, valid for the whole run.
std::span<const OptionDefinition> optionDefinitions() { return definitions; }

// Returns the first failure, in table order. Shorthands are skipped because they share the long
// option's member and would check the same value again. Only text options may carry runCheck,
// since it reads options.*option.text.
ReasonedResult checkRequestRunOptions(const Options& options) {
  for (const OptionDefinition& option : definitions) {
    if (option.runCheck == nullptr || !option.shorthandOf.empty()) continue;
    if (auto checked = option.runCheck(options.*option.text); !checked) return checked;
  }
  return {};
}

// Only leading arguments of two or more characters that begin with '-' are options, and one dash
// means the same as two. For example, "-format=json -v list" sets format to "json" and version to
// true, and leaves the word "list". Parsing stops at the first word, at a lone "-", or at "--",
// and the first error found ends it.
value::Result<ParsedCommandLine> parseOptions(std::span<char* const> arguments) {
  ParsedCommandLine parsed;
  // The text options given, in order, with their values: checked once all are read, so that the
  // value that stands is the one checked, the last one given.
  std::vector<std::pair<const OptionDefinition*, std::string_view>> given;
  std::size_t i = 0;
  while (i < arguments.size()) {
    const std::string_view argument = arguments[i];
    if (argument.size() < 2 || argument[0] != '-') break;  // a word, or a lone "-"
    std::size_t dashes = 1;
    if (argument[1] == '-') {
      dashes = 2;
      if (argument.size() == 2) {  // "--" ends the options and is dropped
        ++i;
        break;
      }
    }
    std::string_view name = argument.substr(dashes);
    // "---x", "-=x" and "--=x" are refused here, before any lookup.
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return value::fail("bad flag syntax: " + std::string(argument));
    }
    // Advanced before any separate value is read, so that value sits at arguments[i].
    ++i;
    bool joined = false;
    std::string_view joinedValue;
    if (std::size_t equals = name.find('='); equals != std::string_view::npos) {
      joined = true;
      joinedValue = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    const OptionDefinition* option = findOption(name);
    if (option == nullptr) {
      return value::fail("flag provided but not defined: -" + std::string(name));
    }
    // A flag never takes the next argument: "-verbose false" leaves "false" as the first word and
    // stops option parsing.
    if (option->flag) {
      bool on = true;
      if (joined && !parseBoolean(joinedValue, on)) {
        return value::fail("invalid boolean value " + value::quote(joinedValue) + " for -" +
                           std::string(name) + ": parse error");
      }
      // A repeated flag overwrites the earlier one, so the last one wins.
      parsed.options.*option->flag = on;
      continue;
    }
    if (!joined) {
      // A separate value is taken as it is, even when it begins with a dash.
      if (i == arguments.size()) {
        // An option that needs a value fails here when it is the last argument.
        return value::fail("flag needs an argument: -" + std::string(name));
      }
      joinedValue = arguments[i++];
    }
    // Later values overwrite earlier ones. given keeps views into the caller's argument strings,
    // which are used only before returning.
    parsed.options.*option->text = std::string(joinedValue);
    given.emplace_back(option, joinedValue);
  }
  // A value is checked only when no later given option writes the same member. So
  // -file-configuration and -to-file-configuration, or -u and -url, get one check on the last
  // value, using the check of the option that gave it. For example, "-netrc= -netrc=/x" passes,
  // since only "/x" is checked.
  for (std::size_t g = 0; g < given.size(); ++g) {
    const auto [option, text] = given[g];
    const auto later = std::find_if(given.begin() + static_cast<std::ptrdiff_t>(g) + 1, given.end(),
                                    [&](const auto& other) { return other.first->text == option->text; });
    // Flags never enter given, and options without a check are skipped.
    if (!option->check || later != given.end()) continue;
    if (auto checked = option->check(text); !checked) {
      return value::fail("invalid value " + value::quote(text) + " for flag -" + std::string(option->name) + ": " +
                         checked.error().text());
    }
  }
  // Everything from the first non-option onwards is a word, dashes included.
  parsed.words.assign(arguments.begin() + i, arguments.end());
  return parsed;
}

// Each entry shows two spaces, the dashed name, " string" for a text option, then the help text,
// with the default quoted when the option has one.
std::string usage(std::string_view program) {
  std::string out;
  out.reserve(2048);
  out += "Usage of ";
  out += program;
  out += ":\n";
  for (const OptionDefinition& option : definitions) {
    const std::size_t start = out.size();
    out += "  -";
    out += option.name;
    // " string" marks every text option, whatever its kind.
    if (option.text) out += " string";
    // One-letter boolean names fit before the tab stop; every other entry takes two lines.
    out += out.size() - start <= 4 ? "\t" : "\n    \t";
    out += option.help;
    // Only options built with a defaultText show one, such as -format with defaultFormat.
    if (!option.defaultText.empty()) {
      out += " (default ";
      out += value::quote(option.defaultText);
      out += ')';
    }
    out += '\n';
  }
  return out;
}

}  // namespace cli
