/*
 * Defines ReadXml to return an empty outcome, and ReadText and WriteXml to fail with a fixed
 * message.
 */
#include "plist/forms.h"
#include "plist/plist.h"

namespace plist {

XmlOutcome ReadXml(std::string_view) { return {}; }
value::Result<value::Value> ReadText(std::string_view) { return value::fail("plist: text form not built yet"); }
value::Result<std::string> WriteXml(const value::Value&) { return value::fail("plist: not built yet"); }

}  // namespace plist
