// The date forms and the literal readers on arbitrary text, through every coercion type.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "parameter/coerce.h"
#include "parameter/date_forms.h"
#include "value/format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto d = parameter::parseDate(text)) {
    if (d->nanoseconds < 0 || d->nanoseconds > 999'999'999) std::abort();
    (void)value::dateTimeText(*d);
  }
  for (const char* type : {"string", "boolean", "integer", "real", "date"}) {
    auto got = parameter::CoerceTo(type, value::Value(text));
    if (!got && got.error().text().empty()) std::abort();
  }
  return 0;
}
