#include "json/json.h"

namespace json {

value::Result<value::Value> Read(std::string_view) { return value::fail("json: not built yet"); }
value::Result<std::string> Write(const value::Value&) { return value::fail("json: not built yet"); }

}  // namespace json
