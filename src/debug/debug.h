#pragma once
#include <string_view>

#include "value/error.h"

namespace debug {

// Writes debugging information for the maker to `path`; only supported on macOS.
value::Result<void> Debug(std::string_view path);

}  // namespace debug
