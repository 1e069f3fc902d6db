/*
 * Gives Debug a body that fails with a fixed message for any path.
 */
#include "debug/debug.h"

namespace debug {

value::Result<void> Debug(std::string_view) { return value::fail("unsupported: darwin only"); }

}  // namespace debug
