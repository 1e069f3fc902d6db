#pragma once
// The sun event that the sun trigger looks for.
#include <cstdint>
#include <string>
#include <string_view>

#include "value/error.h"

namespace suntrigger {

enum class At : std::int32_t {
  AstronomicalDawn = 0,
  NauticalDawn = 1,
  Dawn = 2,
  Sunrise = 3,
  Sunset = 4,
  Dusk = 5,
  NauticalDusk = 6,
  AstronomicalDusk = 7,
};

// The event's name; a value outside the eight stops the program.
std::string_view String(At at);
// Stops the program with "unimplemented String() case for At": a value outside the eight can
// come only from a programming error, never from input.
[[noreturn]] void stopOnUnknownAt();
value::Result<std::string> MarshalText(At at);
// Stores the event named by `text` into `at`; an unknown name leaves `at` as it was.
value::Result<void> UnmarshalText(At& at, std::string_view text);
value::Result<void> SetString(At& at, std::string_view text);

}  // namespace suntrigger
