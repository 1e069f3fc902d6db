#pragma once
// Property lists: binary ("bplist00") and XML writers; a reader for binary, XML and the
// OpenStep/GNUstep text form.
#include <string>
#include <string_view>

#include "value/error.h"
#include "value/value.h"

namespace plist {

// Any form: "bplist" first means binary, else XML, else (not an XML property list) text.
value::Result<value::Value> Read(std::string_view data);

value::Result<std::string> WriteBinary(const value::Value& root);
// The XML document with one tab of indentation and no line feed after </plist>.
value::Result<std::string> WriteXml(const value::Value& root);

}  // namespace plist
