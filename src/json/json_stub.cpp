/*
 * Gives Write a body that fails with a fixed json message for every value.
 */
#include "json/json.h"

namespace json {

value::Result<std::string> Write(const value::Value&) { return value::fail("json: not built yet"); }

}  // namespace json
