#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plist/forms.h"
#include "plist_oracle.h"

// Whatever the XML reader accepts, both writers must write faithfully.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto outcome = plist::ReadXml(std::string_view(reinterpret_cast<const char*>(data), size));
  if (outcome.isXml && outcome.result) fuzz_oracle::check(*outcome.result);
  return 0;
}
