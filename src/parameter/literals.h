#pragma once
// Readers of the literals that typed parameters accept. Each reads the whole text or fails.
// Integer literals are value::readIntegerLiteral, shared with reply statuses.
#include <cstdint>
#include <optional>
#include <string_view>

#include "value/error.h"

namespace parameter {

// Decimal or hexadecimal (binary exponent required) reals, inf/infinity/nan in any case;
// single underscores between digits. Rounded to nearest; a literal beyond the double range fails.
std::optional<double> readReal(std::string_view text);

// 1 t T TRUE true True / 0 f F FALSE false False; anything else is a syntax error quoting it.
value::Result<bool> readBoolean(std::string_view text);

}  // namespace parameter
