#pragma once
#include <string>
#include <string_view>

#include "value/error.h"
#include "value/value.h"

namespace json {

// One JSON document; every number becomes a 64-bit real; nothing may follow the value.
value::Result<value::Value> Read(std::string_view text);

// Tab-indented, keys in byte order; fails with "json: unsupported value: " for inf and NaN.
value::Result<std::string> Write(const value::Value& v);

}  // namespace json
