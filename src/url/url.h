#pragma once
// URLs by the generic syntax: the parts that daemon addresses and parameter locations use.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// The error text Parse would give for `text` and `reason`.
std::string ErrorText(std::string_view text, std::string_view reason);

}  // namespace url
