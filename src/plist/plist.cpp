#include "plist/plist.h"

#include "plist/forms.h"

namespace plist {

value::Result<value::Value> Read(std::string_view data) {
  if (data.starts_with("bplist")) return ReadBinary(data);
  auto xml = ReadXml(data);
  if (xml.isXml) return std::move(xml.result);
  return ReadText(data);
}

}  // namespace plist
