#pragma once
// URLs by the generic syntax: the parts that daemon addresses and parameter locations use.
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

// The error text Parse would give for `text` and `reason`.
std::string ErrorText(std::string_view text, std::string_view reason);

}  // namespace url
