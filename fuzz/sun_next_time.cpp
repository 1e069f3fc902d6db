// Any bytes on standard input of the sun trigger must give either a quoted date-time or a
// non-empty error: never a crash, an unbounded loop or an unrepresentable time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "suntrigger/next_time.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A zone with daylight-saving changes, so that local-zone starts are exercised.
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto result = suntrigger::NextTime(std::string_view(reinterpret_cast<const char*>(data), size));
  if (result) {
    if (result->size() < 22 || result->front() != '"' || result->back() != '"') __builtin_trap();
  } else if (result.error().text().empty()) {
    __builtin_trap();
  }
  return 0;
}
