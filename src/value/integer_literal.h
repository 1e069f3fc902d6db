#pragma once
// The integer cast shared by typed parameters and reply statuses.
#include <cstdint>
#include <optional>
#include <string_view>

#include "value/error.h"
#include "value/value.h"

namespace value {

// One integer literal and nothing else: an optional sign, then decimal digits, or 0x/0o/0b
// (either case) or a bare leading 0 (octal) before the digits; single underscores between
// digits or after a prefix. Must fit intptr_t.
std::optional<std::intptr_t> readIntegerLiteral(std::string_view text);

// No value is 0, integers keep their low bits, reals truncate toward zero, booleans are 1 or 0,
// texts must be one integer literal. Fails with "unable to cast %#v of type %T to int".
Result<std::intptr_t> castToInt(const Value& v);

}  // namespace value
