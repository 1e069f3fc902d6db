// Reads the XML form with pugixml, which expands no external entities and loads no DTD.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <pugixml.hpp>

#include "plist/forms.h"
#include "platform/huge_pages.h"
#include "platform/numbers.h"
#include "value/ascii.h"
#include "value/rfc3339.h"

namespace plist {
namespace {

using value::Value;

std::string_view trimmed(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// The character data of an element, CDATA sections included. Text before any child is the
// element's own value (parse_embed_pcdata: no node for it, which halves a big document's
// nodes); what follows a child is in further children.
std::string textOf(pugi::xml_node node) {
  std::string s = node.value();
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) s += child.value();
  return s;
}

value::Result<Value> integer(std::string_view text) {
  text = trimmed(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  bool hex = false;
  bool negative = !text.empty() && text.front() == '-';
  std::string_view digits = negative ? text.substr(1) : text;
  if (digits.starts_with("0x") || digits.starts_with("0X")) {
    hex = true;
    digits.remove_prefix(2);
  }
  auto n = integerValue(negative, digits, hex ? 16 : 10);
  if (!n) return value::fail("plist: invalid integer: " + std::string(text));
  return std::move(*n);
}

value::Result<Value> real(std::string_view text) {
  text = trimmed(text);
  const std::string lower = value::asciiLower(text);
  if (lower == "nan") return Value(std::numeric_limits<double>::quiet_NaN());
  if (lower == "inf" || lower == "+inf" || lower == "infinity" || lower == "+infinity")
    return Value(std::numeric_limits<double>::infinity());
  if (lower == "-inf" || lower == "-infinity") return Value(-std::numeric_limits<double>::infinity());
  std::string_view t = text;
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  double d = 0;
  auto r = platform::FromChars(t.data(), t.data() + t.size(), d);
  // Out-of-range values still read as the nearest real, as every other reader does.
  if (t.empty() || (r.ec != std::errc{} && r.ec != std::errc::result_out_of_range) ||
      r.ptr != t.data() + t.size())
    return value::fail("plist: invalid real: " + std::string(text));
  if (r.ec == std::errc::result_out_of_range) d = std::strtod(std::string(t).c_str(), nullptr);
  return Value(d);
}

// "2001-01-01T00:00:00Z", with an optional fraction of a second.
value::Result<Value> date(std::string_view text) {
  text = trimmed(text);
  std::string_view rest = text;
  value::CivilTime t;
  value::DateTime dt;
  if (!value::readCivil(rest, 'T', true, t, dt.nanoseconds) || rest != "Z" ||
      value::invalidField(t, true) != value::CivilField::None)
    return value::fail("plist: invalid date: " + std::string(text));
  dt.seconds = value::secondsFromCivil(t);
  return Value(std::move(dt));
}

std::size_t elementCount(pugi::xml_node node) {
  std::size_t n = 0;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) n += c.type() == pugi::node_element;
  return n;
}

value::Result<void> element(pugi::xml_node node, int depth, Value& out);

// A dictionary's children alternate: a <key>, then the element of its value. Each pair read is
// removed from the document (see element).
value::Result<void> dictionary(pugi::xml_node node, int depth, Value& out) {
  std::vector<value::Map::value_type> entries;
  entries.reserve((elementCount(node) + 1) / 2);  // a key and a value each
  for (pugi::xml_node k = node.first_child(), next; k; k = next) {
    next = k.next_sibling();
    if (k.type() != pugi::node_element) continue;
    if (std::string_view(k.name()) != "key")
      return value::fail("plist: expected key in dict, found " + std::string(k.name()));
    pugi::xml_node v = next;
    while (v && v.type() != pugi::node_element) v = v.next_sibling();
    if (!v) return value::fail("plist: missing value for key in dict");
    auto& entry = entries.emplace_back();
    if (auto e = element(v, depth + 1, entry.second); !e) return e;
    entry.first = textOf(k);
    next = v.next_sibling();
    node.remove_child(k);
    node.remove_child(v);
  }
  out.v.emplace<value::Map>(value::Map::FromEntries(std::move(entries)));
  return {};
}

value::Result<void> array(pugi::xml_node node, int depth, Value& out) {
  auto& items = out.v.emplace<value::Array>();
  items.reserve(elementCount(node));
  for (pugi::xml_node c = node.first_child(), next; c; c = next) {
    next = c.next_sibling();
    if (c.type() != pugi::node_element) continue;
    if (auto e = element(c, depth + 1, items.emplace_back()); !e) return e;
    node.remove_child(c);
  }
  return {};
}

// Reads the element into `out`, in place: a big tree is not moved value by value. Elements
// read are removed from the document: pugixml frees each of its pages once all its nodes
// are gone, and the values being built take that memory over rather than fresh memory.
value::Result<void> element(pugi::xml_node node, int depth, Value& out) {
  if (depth > maxDepth) return value::fail("plist: nesting too deep");
  std::string_view name = node.name();
  if (name == "dict") return dictionary(node, depth, out);
  if (name == "array") return array(node, depth, out);
  if (name == "string") {
    out.v.emplace<std::string>(textOf(node));
    return {};
  }
  if (name == "true" || name == "false") {
    out.v.emplace<bool>(name == "true");
    return {};
  }
  value::Result<Value> scalar;
  if (name == "integer") {
    scalar = integer(textOf(node));
  } else if (name == "real") {
    scalar = real(textOf(node));
  } else if (name == "date") {
    scalar = date(textOf(node));
  } else if (name == "data") {
    auto bytes = value::decodeBase64(textOf(node));
    if (!bytes) return value::fail("plist: invalid Base64 data");
    scalar = Value(value::Bytes{std::move(*bytes)});
  } else {
    return value::fail("plist: unknown element " + std::string(name));
  }
  if (!scalar) return std::unexpected(scalar.error());
  out = std::move(*scalar);
  return {};
}

value::Result<Value> tree(pugi::xml_node root) {
  Value v;
  if (auto e = element(root, 1, v); !e) return std::unexpected(e.error());
  return v;
}

bool isValueName(std::string_view name) {
  for (std::string_view n : {"dict", "array", "string", "integer", "real", "true", "false", "date", "data"})
    if (name == n) return true;
  return false;
}

// True when the bytes announce XML, so that a syntax error is reported as such.
bool looksLikeXml(std::string_view data) {
  if (data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
  while (!data.empty() && (data.front() == ' ' || data.front() == '\t' || data.front() == '\n' || data.front() == '\r'))
    data.remove_prefix(1);
  return data.starts_with("<?xml") || data.starts_with("<!DOCTYPE") || data.starts_with("<plist");
}

}  // namespace

XmlOutcome ReadXml(std::string_view data) {
  // pugixml parses a copy, which it would make itself; made here, a big one comes in huge pages.
  std::unique_ptr<char[]> copy(new char[data.size() + 1]);
  platform::AdviseHugePages(copy.get(), data.size());
  std::memcpy(copy.get(), data.data(), data.size());
  pugi::xml_document doc;
  auto parsed = doc.load_buffer_inplace(copy.get(), data.size(),
                                        pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata,
                                        pugi::encoding_auto);
  if (!parsed) {
    if (!looksLikeXml(data)) return {};
    return {true, value::fail("plist: invalid XML: " + std::string(parsed.description()) + " at offset " +
                              std::to_string(parsed.offset))};
  }
  pugi::xml_node root = doc.document_element();
  std::string_view name = root.name();
  if (name == "plist") {
    pugi::xml_node v = root.first_child();
    while (v && v.type() != pugi::node_element) v = v.next_sibling();
    if (!v) return {true, value::fail("plist: empty XML property list")};
    return {true, tree(v)};
  }
  if (isValueName(name)) return {true, tree(root)};
  return {};
}

}  // namespace plist
