/*
 * Reads one JSON document into the program's Value tree with simdjson's on-demand parser. Read
 * pads the text, starts iteration and hands the document to convert, which recurses on the
 * parser's reported type: objects and arrays walk their members carrying a depth count, numbers
 * are re-read from their raw token by number, and the other scalars map directly. After the value,
 * Read checks that the parser has reached the end of the input, so trailing content fails. Every
 * parser error becomes a message starting "json: ".
 */
#include <simdjson.h>

#include <cmath>
#include <cstdlib>

#include "json/json.h"
#include "platform/numbers.h"

namespace json {
namespace {

using namespace simdjson;

value::Result<value::Value> failWith(error_code e) {
  return value::fail(std::string("json: ") + error_message(e));
}

// Every number is a 64-bit real. The raw text is converted, not the parser's integer, so an
// integer beyond 64 bits still rounds to the nearest real instead of failing.
value::Result<value::Value> number(std::string_view raw) {
  // StrtodC must consume the whole text, so blanks after the digits, which the raw token can
  // carry, are trimmed first; " \n\t5 \r\n" reads as 5.
  while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\n' || raw.back() == '\r'))
    raw.remove_suffix(1);
  std::string text(raw);
  char* end = nullptr;
  double d = platform::StrtodC(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return value::fail("json: invalid number " + text);
  // A magnitude past the double range, such as 1e400, reads as infinity and fails; one too small,
  // such as 1e-400, reads as 0 and passes.
  if (std::isinf(d)) return value::fail("json: number out of range " + text);
  return value::Value(d);
}

// Deeper documents fail rather than run the recursion off the stack.
constexpr int maxDepth = 1000;

template <class V>
value::Result<value::Value> convert(V&& v, int depth) {
  ondemand::json_type type;
  if (auto e = v.type().get(type)) return failWith(e);
  switch (type) {
    case ondemand::json_type::object: {
      // The top-level value has depth 0, so 1000 nested arrays pass (the innermost at 999) and
      // 1001 fail.
      if (depth >= maxDepth) return value::fail("json: nesting too deep");
      ondemand::object object;
      if (auto e = v.get_object().get(object)) return failWith(e);
      std::vector<value::Map::value_type> fields;
      for (auto field : object) {
        std::string_view key;
        if (auto e = field.unescaped_key().get(key)) return failWith(e);
        std::string name(key);
        ondemand::value member;
        if (auto e = field.value().get(member)) return failWith(e);
        auto converted = convert(member, depth + 1);
        if (!converted) return converted;
        fields.emplace_back(std::move(name), std::move(*converted));
      }
      // Keys end in byte order, as the Map keeps them, whatever order the document used.
      return value::Value(value::Map::FromEntries(std::move(fields)));  // a repeated key: last wins
    }
    case ondemand::json_type::array: {
      if (depth >= maxDepth) return value::fail("json: nesting too deep");
      ondemand::array array;
      if (auto e = v.get_array().get(array)) return failWith(e);
      value::Array items;
      for (auto item : array) {
        ondemand::value element;
        if (auto e = item.get(element)) return failWith(e);
        auto converted = convert(element, depth + 1);
        if (!converted) return converted;
        items.push_back(std::move(*converted));
      }
      return value::Value(std::move(items));
    }
    case ondemand::json_type::number: {
      // Let the parser check the grammar, then read the exact text.
      std::string_view raw = v.raw_json_token();
      double ignored;
      if (auto e = v.get_double().get(ignored)) return failWith(e);
      return number(raw);
    }
    case ondemand::json_type::string: {
      std::string_view s;
      if (auto e = v.get_string().get(s)) return failWith(e);
      return value::Value(s);
    }
    case ondemand::json_type::boolean: {
      bool b;
      if (auto e = v.get_bool().get(b)) return failWith(e);
      return value::Value(b);
    }
    case ondemand::json_type::null: {
      bool isNull;
      if (auto e = v.is_null().get(isNull)) return failWith(e);
      // A token that only starts like null, such as "nul", is not accepted as null.
      if (!isNull) return failWith(INCORRECT_TYPE);
      return value::Value(value::Null{});
    }
  }
  // Reached only for a type outside the cases handled above.
  return failWith(TAPE_ERROR);
}

}  // namespace

value::Result<value::Value> Read(std::string_view text) {
  ondemand::parser parser;
  // padded_string copies the text and adds the padding that the parser may read past the end.
  padded_string padded(text);
  ondemand::document doc;
  if (auto e = parser.iterate(padded).get(doc)) return failWith(e);
  auto result = convert(doc, 0);
  if (!result) return result;
  // The whole text must be this one value.
  const char* where = nullptr;
  // "5 6" or "[] []" fails here, after the first value converted cleanly.
  if (doc.current_location().get(where) != OUT_OF_BOUNDS) return value::fail("json: unexpected content after the value");
  return result;
}

}  // namespace json
