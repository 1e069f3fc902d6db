#pragma once
// URLs by the generic syntax: the parts that daemon addresses and parameter locations use.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "value/error.h"

namespace url {

struct Url {
  std::string scheme;                   // lower-cased; empty when there is none
  std::optional<std::string> username;  // percent-decoded
  std::optional<std::string> password;  // present also when empty ("user:@host")
  std::string host;                     // the host part as written, port included
  std::string path;                     // percent-decoded
  bool opaque = false;                  // a scheme followed by neither "//" nor "/"
};

// Query and fragment are dropped. Errors read `parse "URL": reason`, without any password.
value::Result<Url> Parse(std::string_view text);

// The port written after the host of a host part ("host:port", "[::1]:port"), without its colon;
// "" for a colon with nothing after it, none when there is no colon after the host.
std::optional<std::string_view> WrittenPort(std::string_view hostPart);

// A TCP port: decimal digits with a value of 1 to 65535. Anything else, such as "", "0",
// "99999", "+1" or "0x10", is none: it would wrap around or mean "any port" when dialled.
std::optional<std::uint16_t> PortNumber(std::string_view digits);

// Where in `text` a password may stand, as [first, second): what the user may have meant, not
// what the parser takes. From the scheme's separator ("scheme://", or "scheme:" without the
// slashes) to the last "@": after the first ":" of that part, or all of it when the part has no
// ":" and the text no "//" ("ann:pw@host"). None when the text has no "@" after the separator.
std::optional<std::pair<std::size_t, std::size_t>> SecretSpan(std::string_view text);

// `text` with that span replaced by "xxxxx", for every message that shows a URL.
std::string Redacted(std::string_view text);

// Whether what may be a password holds "/", "?" or "#": the generic syntax then ends the user
// information early and takes part of the password for the host, port or path.
bool UserInfoCutShort(std::string_view text);

// The error text Parse would give for `text` and `reason`.
std::string ErrorText(std::string_view text, std::string_view reason);

// Parse, for a URL that is to be fetched or dialled: a text whose password the generic syntax
// would cut short (UserInfoCutShort) is refused, with the way to write it, rather than parsed,
// since part of the password would become a host, a port or a path.
value::Result<Url> ParseToUse(std::string_view text);

}  // namespace url
