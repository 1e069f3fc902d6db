/*
 * Fuzz target: any text the reader accepts must survive binary writing and rereading, or the run
 * traps; XML writing must only not crash.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plist/forms.h"
#include "plist/plist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto v = plist::ReadText(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!v) return 0;
  auto binary = plist::WriteBinary(*v);
  if (!binary || !plist::ReadBinary(*binary)) __builtin_trap();
  (void)plist::WriteXml(*v);
  return 0;
}
