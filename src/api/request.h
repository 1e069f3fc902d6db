#pragma once
#include <optional>
#include <string>

#include "value/value.h"

namespace api {

// One request: its dotted name and its parameters. An absent map (a file-configuration entry
// without "parameters") is sent without the key; a present, empty one as an empty dictionary.
struct Request {
  std::string Request;
  std::optional<value::Map> Parameters;
  bool operator==(const api::Request&) const = default;
};

inline api::Request NewRequest(std::string name) { return {std::move(name), value::Map{}}; }

}  // namespace api
