#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plist/forms.h"
#include "plist/plist.h"

// Whatever the binary reader accepts must survive our own writer and reader again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto v = plist::ReadBinary(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!v) return 0;
  auto again = plist::WriteBinary(*v);
  if (!again || !plist::ReadBinary(*again)) __builtin_trap();
  (void)plist::WriteXml(*v);
  return 0;
}
