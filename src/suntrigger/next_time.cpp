#include "suntrigger/next_time.h"

namespace suntrigger {

value::Result<std::string> NextTime(std::string_view) { return value::fail("sun trigger: not built yet"); }

}  // namespace suntrigger
