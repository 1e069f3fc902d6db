// The JSON reader on arbitrary bytes: it must fail cleanly or give only the kinds JSON has.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/json.h"

namespace {

void checkKinds(const value::Value& v) {
  if (auto* a = v.get<value::Array>()) {
    for (const auto& e : *a) checkKinds(e);
  } else if (auto* m = v.get<value::Map>()) {
    for (const auto& [k, e] : *m) checkKinds(e);
  } else if (!v.is<double>() && !v.is<std::string>() && !v.is<bool>() && !v.isNull()) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto got = json::Read(std::string_view(reinterpret_cast<const char*>(data), size));
  if (got) checkKinds(*got);
  return 0;
}
