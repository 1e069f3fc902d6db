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

// What becomes of a 64-bit integer outside intptr_t (on 32-bit machines, or an unsigned one
// past the signed range). A parameter's integer coercion refuses it, rather than send another
// number; a reply's status keeps its low bits, so that a daemon's -1 written as an unsigned
// 64-bit number still reads as -1.
enum class WideInteger { Fail, KeepLowBits };

// No value is 0, integers give their value (a wide one as `wide` says), reals truncate toward
// zero, booleans are 1 or 0, texts must be one integer literal. Fails with
// "unable to cast %#v of type %T to int".
Result<std::intptr_t> castToInt(const Value& v, WideInteger wide = WideInteger::Fail);

}  // namespace value
