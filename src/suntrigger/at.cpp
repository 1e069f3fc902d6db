/*
 * Converts the sun trigger's event enum to and from text. String indexes a table of eight names by
 * the enum's integer value, and MarshalText copies that name. UnmarshalText looks for an exact
 * match among those names first, then among four extra aliases; SetString just forwards to it.
 */
#include "suntrigger/at.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace suntrigger {

namespace {

// The order must follow At's numbering, since String indexes by value and UnmarshalText casts the
// matching index back to At.
constexpr std::array<std::string_view, 8> names = {
    "astronomical dawn", "nautical dawn", "dawn", "sunrise", "sunset", "dusk", "nautical dusk", "astronomical dusk",
};

// Names accepted on input besides the written ones.
constexpr std::array<std::pair<std::string_view, At>, 4> aliases = {{
    {"night end", At::AstronomicalDawn},
    {"night begin", At::AstronomicalDusk},
    {"sunrise limit", At::Sunrise},
    {"sunset limit", At::Sunset},
}};

}  // namespace

void stopOnUnknownAt() {
  std::fputs("unimplemented String() case for At", stderr);
  std::abort();
}

std::string_view String(At at) {
  auto index = static_cast<std::int32_t>(at);
  // Both ends are checked, so -1 and 8 each reach the stop.
  if (index < 0 || index >= static_cast<std::int32_t>(names.size())) stopOnUnknownAt();
  return names[static_cast<std::size_t>(index)];
}

value::Result<std::string> MarshalText(At at) { return std::string(String(at)); }

value::Result<void> UnmarshalText(At& at, std::string_view text) {
  // Exact, case-sensitive match: the names are a fixed vocabulary, not free text.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (text == names[i]) {
      at = static_cast<At>(i);
      return {};
    }
  }
  // The aliases are tried only after the written names; "night end", for example, yields
  // AstronomicalDawn.
  for (const auto& [name, event] : aliases) {
    if (text == name) {
      at = event;
      return {};
    }
  }
  // `at` is left untouched on this path.
  return value::fail("[At] unknown string value:" + std::string(text));
}

value::Result<void> SetString(At& at, std::string_view text) { return UnmarshalText(at, text); }

}  // namespace suntrigger
