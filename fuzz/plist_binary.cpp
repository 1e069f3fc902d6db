#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plist/forms.h"
#include "plist_oracle.h"

// Whatever the binary reader accepts, both writers must write faithfully.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto v = plist::ReadBinary(std::string_view(reinterpret_cast<const char*>(data), size));
  if (v) fuzz_oracle::check(*v);
  return 0;
}
