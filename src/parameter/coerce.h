#pragma once
// Typed parameter keys: "name:type" converts the value to one of string, boolean, integer,
// date or real.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "value/error.h"
#include "value/value.h"

namespace parameter {

// Splits the type off the key at its first ":" and converts the value; a key without ":" comes
// back unchanged with the value unchanged. On failure neither name nor value is returned.
value::Result<std::pair<std::string, value::Value>> CoerceForKey(std::string_view key, value::Value v);

// Converts a value to the named type ("string", "boolean", "integer", "date", "real").
value::Result<value::Value> CoerceTo(std::string_view type, const value::Value& v);

// The type words CoerceTo knows, in the order the help names them; the shell completions are
// written from this list.
std::vector<std::string_view> coercionTypes();

}  // namespace parameter
