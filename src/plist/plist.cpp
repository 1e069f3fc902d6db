/*
 * Chooses a reader by content: binary after a "bplist" prefix, else XML when ReadXml claims the
 * data, else the text form, recording which form was tried.
 */
#include "plist/plist.h"

#include "plist/forms.h"

namespace plist {

value::Result<value::Value> Read(std::string_view data) {
  Form form;
  return Read(data, form);
}

value::Result<value::Value> Read(std::string_view data, Form& form) {
  form = Form::Binary;
  if (data.starts_with("bplist")) return ReadBinary(data);
  form = Form::Xml;
  auto xml = ReadXml(data);
  if (xml.isXml) return std::move(xml.result);
  form = Form::Text;
  return ReadText(data);
}

}  // namespace plist
