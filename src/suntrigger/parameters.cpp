/*
 * Decodes the sun trigger's JSON input into Parameters. simdjson first parses and validates the
 * whole text. Then each member's key is folded to lower case and mapped to a Field, and readMember
 * converts the member's value into the matching field. Unknown keys and null values are skipped.
 * The first member that cannot be read ends decoding with a message that names the field.
 */
#include "suntrigger/parameters.h"

#include <cmath>
#include <string>

#include <simdjson.h>

#include "value/ascii.h"

namespace suntrigger {

namespace {

// None stands for any key that is not read.
enum class Field { None, At, Long, Lat, Elev, Time, Offset, Limit };

// Case-insensitive match of a member name against the known keys. Besides ASCII letters, the
// long s (U+017F) is a case form of "s" and matches it too.
Field fieldOf(std::string_view key) {
  // A key with any other non-ASCII byte cannot match a known name, so it is ignored rather than
  // refused. For example, "OFFſET" folds to "offset".
  std::string folded;
  folded.reserve(key.size());
  for (std::size_t i = 0; i < key.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(key[i]);
    // The bytes C5 BF are the UTF-8 encoding of U+017F; the pair is consumed together.
    if (c == 0xC5 && i + 1 < key.size() && static_cast<unsigned char>(key[i + 1]) == 0xBF) {
      folded += 's';
      ++i;
    } else if (c >= 0x80) {
      return Field::None;
    } else {
      folded += value::asciiLower(char(c));
    }
  }
  if (folded == "at") return Field::At;
  if (folded == "long") return Field::Long;
  if (folded == "lat") return Field::Lat;
  if (folded == "elev") return Field::Elev;
  if (folded == "time") return Field::Time;
  if (folded == "offset") return Field::Offset;
  if (folded == "limit") return Field::Limit;
  return Field::None;
}

// Names a JSON kind for error messages; the three number kinds all read as "number".
std::string_view kindName(simdjson::dom::element_type type) {
  using T = simdjson::dom::element_type;
  switch (type) {
    case T::ARRAY: return "array";
    case T::OBJECT: return "object";
    case T::INT64:
    case T::UINT64:
    case T::DOUBLE: return "number";
    case T::STRING: return "string";
    case T::BOOL: return "bool";
    case T::NULL_VALUE: return "null";
  }
  return "value";
}

// For {"at":3} this gives: cannot read "at": number given, string expected.
value::Result<void> wrongType(std::string_view name, simdjson::dom::element element, std::string_view wanted) {
  return value::fail("cannot read \"" + std::string(name) + "\": " + std::string(kindName(element.type())) +
                     " given, " + std::string(wanted) + " expected");
}

// get_double also accepts integer values, so "elev":120 reads as 120. out is written only on
// success.
value::Result<void> readReal(std::string_view name, simdjson::dom::element element, double& out) {
  double d;
  if (element.get_double().get(d) != simdjson::SUCCESS) return wrongType(name, element, "number");
  out = d;
  return {};
}

// Accepts an integer, or a double with no fraction, within the int32 range. For example, 3.0 gives
// 3 and −1e3 gives −1000, while 1.5 and 2147483648 are refused with the same message.
value::Result<void> readInt32(std::string_view name, simdjson::dom::element element, std::int32_t& out) {
  using T = simdjson::dom::element_type;
  constexpr std::int64_t lo = INT32_MIN, hi = INT32_MAX;
  bool fits = false;
  std::int64_t n = 0;
  switch (element.type()) {
    case T::INT64:
      n = element.get_int64().value_unsafe();
      fits = n >= lo && n <= hi;
      break;
    case T::UINT64:
      break;  // only numbers above the signed 64-bit range come as unsigned
    case T::DOUBLE: {
      const double d = element.get_double().value_unsafe();
      // The range test is done in double, so a value too large for int64 never reaches the cast;
      // −0 passes and gives 0.
      fits = d == std::trunc(d) && d >= static_cast<double>(lo) && d <= static_cast<double>(hi);
      if (fits) n = static_cast<std::int64_t>(d);
      break;
    }
    default:
      return wrongType(name, element, "number");
  }
  if (!fits) return value::fail("cannot read \"" + std::string(name) + "\": not a whole number of 32 bits");
  out = static_cast<std::int32_t>(n);
  return {};
}

value::Result<void> readMember(Parameters& p, Field field, std::string_view name, simdjson::dom::element element) {
  // Returning early lets a null leave any value an earlier member set, as with "lat":10 followed
  // by "LAT":null.
  if (element.is_null()) return {};
  switch (field) {
    case Field::None: return {};
    case Field::At: {
      std::string_view text;
      if (element.get_string().get(text) != simdjson::SUCCESS) return wrongType(name, element, "string");
      return UnmarshalText(p.at, text);
    }
    case Field::Long: return readReal(name, element, p.longitude);
    case Field::Lat: return readReal(name, element, p.latitude);
    case Field::Elev: return readReal(name, element, p.elevation);
    case Field::Time: {
      std::string_view text;
      if (element.get_string().get(text) != simdjson::SUCCESS) return wrongType(name, element, "string");
      // A time text that parseRfc3339 refuses, such as one without a zone offset, ends decoding
      // with that function's message unchanged.
      auto t = parseRfc3339(text);
      if (!t) return value::fail(t.error());
      p.time = *t;
      return {};
    }
    case Field::Offset: return readInt32(name, element, p.offset);
    case Field::Limit: return readInt32(name, element, p.limit);
  }
  return {};
}

// The canonical lower-case name for messages, so an error names "offset" even when the key was
// written "OFFSET".
constexpr std::string_view fieldName(Field field) {
  switch (field) {
    case Field::At: return "at";
    case Field::Long: return "long";
    case Field::Lat: return "lat";
    case Field::Elev: return "elev";
    case Field::Time: return "time";
    case Field::Offset: return "offset";
    case Field::Limit: return "limit";
    case Field::None: break;
  }
  return "";
}

}  // namespace

value::Result<Parameters> decodeParameters(std::string_view json) {
  // The whole document is validated (UTF-8, nesting depth, number ranges) before any member
  // is looked at, so ignored members cannot smuggle in malformed JSON.
  simdjson::dom::parser parser;
  // padded_string copies the input into a buffer with the padding that simdjson's parser needs
  // past the end.
  const simdjson::padded_string padded(json);
  simdjson::dom::element root;
  if (auto error = parser.parse(padded).get(root); error != simdjson::SUCCESS) {
    return value::fail(std::string("invalid JSON: ") + simdjson::error_message(error));
  }
  Parameters p;
  // A top-level null gives all the defaults.
  if (root.is_null()) return p;
  simdjson::dom::object object;
  if (root.get_object().get(object) != simdjson::SUCCESS) {
    return value::fail("cannot read parameters: " + std::string(kindName(root.type())) + " given, object expected");
  }
  // Members are applied in order, so with repeated keys the last one counts.
  for (auto [key, element] : object) {
    const Field field = fieldOf(key);
    if (field == Field::None) continue;
    if (auto done = readMember(p, field, fieldName(field), element); !done) return value::fail(done.error());
  }
  return p;
}

}  // namespace suntrigger
