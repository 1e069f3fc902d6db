#include "plist/plist.h"

namespace plist {

value::Result<value::Value> Read(std::string_view) { return value::fail("plist: not built yet"); }
value::Result<std::string> WriteBinary(const value::Value&) { return value::fail("plist: not built yet"); }
value::Result<std::string> WriteXml(const value::Value&) { return value::fail("plist: not built yet"); }

}  // namespace plist
