#include "cli/file_configuration_format.h"

#include "plist/plist.h"
#include "value/value.h"

namespace cli {

namespace {

std::string_view plistKind(const value::Value& v) {
  if (v.is<std::string>()) return "string";
  if (v.is<std::int64_t>() || v.is<std::uint64_t>() || v.is<value::NativeInt>()) return "integer";
  if (v.is<double>() || v.is<value::Real32>()) return "real";
  if (v.is<bool>()) return "boolean";
  if (v.is<value::DateTime>()) return "date";
  if (v.is<value::Bytes>()) return "data";
  if (v.is<value::Array>()) return "array";
  if (v.is<value::Map>()) return "dict";
  return "null";
}

}  // namespace

value::Result<std::vector<api::Request>> decodeFileConfiguration(std::string_view data) {
  auto root = plist::Read(data);
  if (!root) return std::unexpected(root.error());
  auto* list = root->get<value::Array>();
  if (!list) return value::fail("plist: cannot read " + std::string(plistKind(*root)) + " as a request list");
  std::vector<api::Request> requests;
  requests.reserve(list->size());
  // Fields are moved out of the decoded tree: a big list is never held twice.
  for (auto& entry : *list) {
    auto* fields = entry.get<value::Map>();
    if (!fields) return value::fail("plist: cannot read " + std::string(plistKind(entry)) + " as a request");
    api::Request request;
    if (auto it = fields->find("request"); it != fields->end()) {
      auto* name = it->second.get<std::string>();
      if (!name) return value::fail("plist: cannot read " + std::string(plistKind(it->second)) + " as a request name");
      request.Request = std::move(*name);
    }
    if (auto it = fields->find("parameters"); it != fields->end()) {
      auto* parameters = it->second.get<value::Map>();
      if (!parameters)
        return value::fail("plist: cannot read " + std::string(plistKind(it->second)) + " as parameters");
      request.Parameters = std::move(*parameters);
    }
    requests.push_back(std::move(request));
  }
  return requests;
}

// Written element by element, the same document as plist::WriteXml of the list of
// {"parameters", "request"} dictionaries, without copying every parameter into one.
value::Result<void> encodeFileConfigurationInParts(const std::vector<api::Request>& requests, std::string& out,
                                                   std::size_t part,
                                                   const std::function<void(std::string_view)>& flush) {
  out += plist::xmlPrologue;
  out += "\t<array>\n";
  for (auto& r : requests) {
    out += "\t\t<dict>\n";
    if (r.Parameters && !r.Parameters->empty()) {
      out += "\t\t\t<key>parameters</key>\n";
      if (auto e = plist::AppendXml(out, *r.Parameters, 3, plist::XmlTexts::refused); !e) return e;
    }
    out += "\t\t\t<key>request</key>\n";
    if (auto e = plist::AppendXml(out, r.Request, 3, plist::XmlTexts::refused); !e) return e;
    out += "\t\t</dict>\n";
    if (out.size() >= part) {
      flush(std::string_view(out));
      out.clear();
    }
  }
  out += "\t</array>\n";
  out += plist::xmlEpilogue;
  return {};
}

value::Result<std::string> encodeFileConfiguration(const std::vector<api::Request>& requests) {
  if (auto e = checkFileConfiguration(requests); !e) return std::unexpected(e.error());
  std::string out;
  auto e = encodeFileConfigurationInParts(requests, out, std::string::npos, [](std::string_view) {});
  if (!e) return std::unexpected(e.error());
  return out;
}

// A text XML cannot carry would read back as another (two keys could become one); a date
// outside the XML form's years would not read back at all.
value::Result<void> checkFileConfiguration(const std::vector<api::Request>& requests) {
  for (auto& r : requests) {
    // The name stands under the key "request"; the check names it so.
    if (plist::FirstUncarriable(r.Request)) {
      if (auto e = plist::CheckXml(value::Map{{"request", value::Value(r.Request)}}, 2, plist::XmlTexts::refused); !e)
        return e;
    }
    if (r.Parameters && !r.Parameters->empty()) {
      if (auto e = plist::CheckXml(*r.Parameters, 3, plist::XmlTexts::refused); !e) return e;
    }
  }
  return {};
}

}  // namespace cli
