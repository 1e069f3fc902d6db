/*
 * Turns Values into text for messages. quote and escapeUnprintable share one UTF-8 escaper.
 * quoted, sourceForm and plainForm each walk a Value recursively: they handle texts, bytes and
 * containers themselves and hand other kinds to plainForm. Reals go through shortest(), which
 * takes to_chars' shortest scientific digits and rewrites them in fixed notation when asked.
 * dateTimeText shifts the instant by its offset before splitting it into calendar fields.
 */
#include "value/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "value/calendar.h"
#include "value/rfc3339.h"
#include "value/text_encoding.h"

namespace value {

namespace {

// Returns false for C0 and C1 controls, DEL, the soft hyphen, the line and paragraph separators,
// and the byte-order mark.
bool isPrintable(char32_t rune) {
  if (rune < 0x20 || rune == 0x7F) return false;
  if (rune >= 0x80 && rune <= 0x9F) return false;  // C1 controls
  if (rune == 0xAD || rune == 0x2028 || rune == 0x2029 || rune == 0xFEFF) return false;
  // Masking with 0xFFFE catches the last two code points of every plane: 0x1FFFF & 0xFFFE is
  // 0xFFFE, while 0xFFFD & 0xFFFE is 0xFFFC and stays printable.
  if ((rune & 0xFFFE) == 0xFFFE) return false;  // noncharacters
  return true;
}

// Zero-pads to width hex digits, so 0x85 at width 4 gives "0085". The 16-byte buffer holds the
// widest use, 8 digits plus the terminator.
void appendHex(std::string& out, const char* prefix, unsigned long value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*lx", width, value);
  out += prefix;
  out += buffer;
}

// The shortest digits that read back, in the requested notation. Fixed notation starts from the
// shortest scientific digits and pads with zeros: asked for fixed notation directly, to_chars
// spells out the exact binary expansion of a big real (1.5e300 as 15000...78757...).
template <class Float>
std::string shortest(Float f, std::chars_format format) {
  // NaN and infinities are handled before to_chars, so the parse below always sees a mantissa
  // followed by an "e".
  if (std::isnan(f)) return "nan";
  if (std::isinf(f)) return f < 0 ? "-inf" : "inf";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, f, std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
  if (format == std::chars_format::scientific) return std::string(scientific);

  // "-d.ddde+XX": sign, digits without the point, and the power of ten of the first digit.
  const std::size_t e = scientific.find('e');
  std::string_view mantissa = scientific.substr(0, e);
  const bool negative = mantissa.front() == '-';
  if (negative) mantissa.remove_prefix(1);
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  int exponent = 0;
  // from_chars does not accept a leading '+', so it is skipped; a '-' is read as part of the
  // number. For "1.5e+300" this gives 300.
  std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+'), scientific.data() + scientific.size(),
                  exponent);

  std::string out = negative ? "-" : "";
  // Worked examples. -2.5e-7 gives digits "25" and exponent -7, so integerDigits is -6 and the
  // output is "-0." plus six zeros plus "25". 1.5e300 has 301 integer digits: "15" padded with 299
  // zeros. "1.2345678e+03" splits after four digits as 1234.5678.
  const int integerDigits = exponent + 1;  // digits before the point; none or negative for |f| < 1
  if (integerDigits <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-integerDigits), '0');
    out += digits;
  } else if (static_cast<std::size_t>(integerDigits) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(integerDigits) - digits.size(), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(integerDigits));
    out += '.';
    out.append(digits, static_cast<std::size_t>(integerDigits));
  }
  return out;
}

// The plain form of a real: exponent form only for very small or very large magnitudes.
std::string plainReal(double d) {
  const double magnitude = std::fabs(d);
  // Zero is excluded, so it prints as "0" rather than in exponent form. 1e21 itself is past the
  // bound and prints as "1e+21".
  if (magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e21)) {
    return shortest(d, std::chars_format::scientific);
  }
  return shortest(d, std::chars_format::fixed);
}

// Element is any callable from a Value to a string. The renderers pass themselves, which is how
// arrays recurse.
template <class Element>
std::string join(const Array& array, Element element, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < array.size(); ++i) {
    if (i) out += separator;
    out += element(array[i]);
  }
  return out;
}

// The hex form, used by sourceForm, is comma-separated with 0x prefixes; the decimal form, used by
// plainForm, is space-separated. Bytes "ab" give "0x61, 0x62" or "97 98".
std::string bytesList(const Bytes& bytes, bool hex) {
  std::string out;
  for (std::size_t i = 0; i < bytes.data.size(); ++i) {
    if (i) out += hex ? ", " : " ";
    // The cast goes through unsigned char, so bytes above 0x7F print as 128 to 255 rather than as
    // negative numbers.
    const unsigned value = static_cast<unsigned char>(bytes.data[i]);
    if (hex) {
      appendHex(out, "0x", value, 2);
    } else {
      out += std::to_string(value);
    }
  }
  return out;
}

}  // namespace

namespace {

// Escapes what cannot be printed; with `quoting`, also double quotes and backslashes.
void appendEscaped(std::string& out, std::string_view text, bool quoting) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t rune;
    const std::size_t length = decodeUtf8(text, i, rune);
    // A length of 0 means no valid sequence starts here. Only that one byte is escaped and
    // decoding resumes at the next, so an undecodable run comes out as one \x escape per byte.
    if (length == 0) {
      appendHex(out, "\\x", static_cast<unsigned char>(text[i]), 2);
      ++i;
      continue;
    }
    // Without quoting, quotes and backslashes pass through before the switch below, which would
    // escape them.
    if (!quoting && (rune == '"' || rune == '\\')) {
      out += static_cast<char>(rune);
      i += length;
      continue;
    }
    switch (rune) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (isPrintable(rune)) {
          // A printable rune is copied as its original bytes, not re-encoded.
          out.append(text.substr(i, length));
        } else if (rune < 0x80) {
          appendHex(out, "\\x", rune, 2);
        } else if (rune < 0x10000) {
          appendHex(out, "\\u", rune, 4);
        } else {
          appendHex(out, "\\U", rune, 8);
        }
    }
    i += length;
  }
}

}  // namespace

std::string quote(std::string_view text) {
  std::string out;
  // The two extra bytes are for the surrounding quotes; escapes may still grow the string past
  // this.
  out.reserve(text.size() + 2);
  out += '"';
  appendEscaped(out, text, true);
  out += '"';
  return out;
}

std::string escapeUnprintable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEscaped(out, text, false);
  return out;
}

// Texts and bytes are quoted, and arrays and maps recurse with their elements and map keys quoted.
// Every other kind falls back to plainForm, so numbers come out unquoted.
std::string quoted(const Value& v) {
  if (const auto* s = v.get<std::string>()) return quote(*s);
  if (const auto* a = v.get<Array>()) return "[" + join(*a, quoted, " ") + "]";
  if (const auto* m = v.get<Map>()) {
    std::string out = "map[";
    bool first = true;
    // Entries appear in Map's own iteration order, separated by single spaces.
    for (const auto& [key, element] : *m) {
      if (!first) out += ' ';
      out += quote(key) + ":" + quoted(element);
      first = false;
    }
    return out + "]";
  }
  if (const auto* b = v.get<Bytes>()) return quote(b->data);
  return plainForm(v);
}

// Containers use braces, ", " separators and "key: value" entries. A DateTime is written as
// date("...") around its dateTimeText.
std::string sourceForm(const Value& v) {
  if (const auto* s = v.get<std::string>()) return quote(*s);
  if (const auto* a = v.get<Array>()) return "array{" + join(*a, sourceForm, ", ") + "}";
  if (const auto* m = v.get<Map>()) {
    std::string out = "map{";
    bool first = true;
    for (const auto& [key, element] : *m) {
      if (!first) out += ", ";
      out += quote(key) + ": " + sourceForm(element);
      first = false;
    }
    return out + "}";
  }
  if (const auto* b = v.get<Bytes>()) return "bytes{" + bytesList(*b, true) + "}";
  if (const auto* d = v.get<DateTime>()) return "date(" + quote(dateTimeText(*d)) + ")";
  return plainForm(v);
}

// Dispatches on the alternative held in v.v. Containers recurse through plainForm itself, and
// texts come back unquoted.
std::string plainForm(const Value& v) {
  struct Visitor {
    std::string operator()(const Null&) const { return "<nil>"; }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(std::int64_t i) const { return std::to_string(i); }
    std::string operator()(std::uint64_t u) const { return std::to_string(u); }
    std::string operator()(NativeInt n) const { return std::to_string(n.value); }
    std::string operator()(double d) const { return plainReal(d); }
    // Uses the same bounds as plainReal, but shortest runs on the float itself, so 0.1f reads as
    // "0.1" instead of the digits of its widened double.
    std::string operator()(Real32 f) const {
      const double magnitude = std::fabs(f.value);
      if (magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e21)) {
        return shortest(f.value, std::chars_format::scientific);
      }
      return shortest(f.value, std::chars_format::fixed);
    }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(const DateTime& d) const { return dateTimeText(d); }
    std::string operator()(const Bytes& b) const { return "[" + bytesList(b, false) + "]"; }
    std::string operator()(const Array& a) const { return "[" + join(a, plainForm, " ") + "]"; }
    std::string operator()(const Map& m) const {
      std::string out = "map[";
      bool first = true;
      for (const auto& [key, element] : m) {
        if (!first) out += ' ';
        // Unlike quoted, keys and text values are inserted raw, giving forms such as map[a:x
        // b:-1].
        out += key + ":" + plainForm(element);
        first = false;
      }
      return out + "]";
    }
  };
  return std::visit(Visitor{}, v.v);
}

// Each name is a string literal with static storage, so the returned view stays valid after the
// call.
std::string_view kindName(const Value& v) {
  struct Visitor {
    std::string_view operator()(const Null&) const { return "nil"; }
    std::string_view operator()(const std::string&) const { return "string"; }
    std::string_view operator()(std::int64_t) const { return "int64"; }
    std::string_view operator()(std::uint64_t) const { return "uint64"; }
    std::string_view operator()(NativeInt) const { return "int"; }
    std::string_view operator()(double) const { return "float64"; }
    std::string_view operator()(Real32) const { return "float32"; }
    std::string_view operator()(bool) const { return "bool"; }
    std::string_view operator()(const DateTime&) const { return "date"; }
    std::string_view operator()(const Bytes&) const { return "bytes"; }
    std::string_view operator()(const Array&) const { return "array"; }
    std::string_view operator()(const Map&) const { return "map"; }
  };
  return std::visit(Visitor{}, v.v);
}

std::string shortestDecimal(double d) { return shortest(d, std::chars_format::fixed); }
std::string shortestDecimal(float f) { return shortest(f, std::chars_format::fixed); }
std::string shortestScientific(double d) { return shortest(d, std::chars_format::scientific); }
std::string shortestScientific(float f) { return shortest(f, std::chars_format::scientific); }

std::string dateTimeText(const DateTime& d) {
  std::string out;
  // The offset is added before splitting, so the fields are local wall-clock time: an offset of
  // 3600 turns 14:05 UTC into 15:05.
  appendCivil(out, civilFromSeconds(d.seconds + d.offsetSeconds), ' ');
  appendFraction(out, d.nanoseconds);
  std::string offset;  // short: kept inside the string, no allocation
  appendOffset(offset, d.offsetSeconds, false);
  out += ' ';
  out += offset;
  out += ' ';
  // With no zone name, the offset is written twice, as in "-0530 -0530".
  out += d.zone.empty() ? std::string_view(offset) : d.zone.view();
  return out;
}

std::string joinHostPort(std::string_view host, unsigned port) {
  std::string out;
  // Any colon counts as an IPv6 address, so "::1" with port 7000 becomes "[::1]:7000".
  if (host.find(':') != std::string_view::npos) {
    out += '[';
    out += host;
    out += ']';
  } else {
    out += host;
  }
  out += ':';
  out += std::to_string(port);
  return out;
}

}  // namespace value
