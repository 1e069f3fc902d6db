// The XML form as the tool prints results and file configurations: one tab of indentation,
// keys in byte order, self-closing empty elements.
#include <charconv>
#include <cmath>

#include "plist/forms.h"
#include "plist/plist.h"

namespace plist {
namespace {

using value::Value;

bool isXmlChar(char32_t c) {
  return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

void appendEscaped(std::string& out, std::string_view s) {
  std::size_t plain = 0;  // start of the run not yet copied
  for (std::size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    std::string_view entity;
    std::size_t n = 1;
    if (b < 0x80) {
      switch (b) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"': entity = "&#34;"; break;
        case '\'': entity = "&#39;"; break;
        case '\t': entity = "&#x9;"; break;
        case '\n': entity = "&#xA;"; break;
        case '\r': entity = "&#xD;"; break;
        default:
          // Other control characters cannot appear in an XML document at all.
          if (b < 0x20) entity = "\xEF\xBF\xBD";
      }
    } else {
      char32_t c;
      n = value::decodeUtf8(s, i, c);
      if (n == 0) {
        n = 1;
        entity = "\xEF\xBF\xBD";
      } else if (!isXmlChar(c)) {
        entity = "\xEF\xBF\xBD";
      }
    }
    if (!entity.empty()) {
      out.append(s.substr(plain, i - plain));
      out += entity;
      plain = i + n;
    }
    i += n;
  }
  out.append(s.substr(plain));
}

// Shortest digits that read back to the same number, in exponent form when the decimal
// exponent is below -4 or at least 6 (the %g rule for shortest forms).
template <class F>
void appendReal(std::string& out, F f) {
  if (std::isnan(f)) {
    out += "nan";
    return;
  }
  if (std::isinf(f)) {
    out += f < 0 ? "-inf" : "inf";
    return;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  std::string_view sci(buf, r.ptr - buf);
  bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  int exp = 0;
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exp);
  if (negative) out += '-';
  if (exp < -4 || exp >= 6) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += exp < 0 ? '-' : '+';
    int a = exp < 0 ? -exp : exp;
    if (a < 10) out += '0';
    out += std::to_string(a);
  } else if (exp < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exp - 1), '0');
    out += digits;
  } else {
    auto whole = static_cast<std::size_t>(exp) + 1;
    if (digits.size() <= whole) {
      out += digits;
      out.append(whole - digits.size(), '0');
    } else {
      out.append(digits, 0, whole);
      out += '.';
      out.append(digits, whole);
    }
  }
}

void appendTwo(std::string& out, unsigned n) {
  out += static_cast<char>('0' + n / 10);
  out += static_cast<char>('0' + n % 10);
}

}  // namespace

void appendUtcDate(std::string& out, std::int64_t seconds) {
  std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  auto rest = static_cast<unsigned>(seconds - days * 86400);
  const value::CivilDate date = value::civilFromDays(days);
  const std::int64_t y = date.year;
  const unsigned m = date.month, d = date.day;
  char year[24];
  if (y >= 0 && y <= 9999) {
    std::snprintf(year, sizeof year, "%04lld", static_cast<long long>(y));
  } else {
    std::snprintf(year, sizeof year, "%lld", static_cast<long long>(y));
  }
  out += year;
  out += '-';
  appendTwo(out, m);
  out += '-';
  appendTwo(out, d);
  out += 'T';
  appendTwo(out, rest / 3600);
  out += ':';
  appendTwo(out, rest / 60 % 60);
  out += ':';
  appendTwo(out, rest % 60);
  out += 'Z';
}

namespace {

class XmlWriter {
 public:
  explicit XmlWriter(std::string& out) : out_(out) {}

  value::Result<void> element(const Value& v, int level) {
    if (level > maxDepth) return value::fail("plist: nesting too deep");
    value::Result<void> result;
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, value::Null>) {
            result = value::fail("plist: cannot encode a null value");
          } else if constexpr (std::is_same_v<T, std::string>) {
            textElement("string", x, level);
          } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>) {
            rawElement("integer", level, [&] { appendNumber(x); });
          } else if constexpr (std::is_same_v<T, value::NativeInt>) {
            rawElement("integer", level, [&] { appendNumber(static_cast<std::int64_t>(x.value)); });
          } else if constexpr (std::is_same_v<T, double>) {
            rawElement("real", level, [&] { appendReal(out_, x); });
          } else if constexpr (std::is_same_v<T, value::Real32>) {
            rawElement("real", level, [&] { appendReal(out_, x.value); });
          } else if constexpr (std::is_same_v<T, bool>) {
            indent(level);
            out_ += x ? "<true/>\n" : "<false/>\n";
          } else if constexpr (std::is_same_v<T, value::DateTime>) {
            rawElement("date", level, [&] { appendUtcDate(out_, x.seconds); });
          } else if constexpr (std::is_same_v<T, value::Bytes>) {
            rawElement("data", level, [&] { value::appendBase64(out_, x.data); });
          } else if constexpr (std::is_same_v<T, value::Array>) {
            indent(level);
            out_ += "<array>\n";
            for (auto& e : x) {
              if (e.isNull()) {
                result = value::fail("plist: cannot encode a null array element");
                return;
              }
              if (result = element(e, level + 1); !result) return;
            }
            indent(level);
            out_ += "</array>\n";
          } else if constexpr (std::is_same_v<T, value::Map>) {
            result = dict(x, level);
          }
        },
        v.v);
    return result;
  }

  value::Result<void> dict(const value::Map& m, int level) {
    indent(level);
    out_ += "<dict>\n";
    for (auto& [k, e] : m) {
      if (e.isNull()) continue;
      textElement("key", k, level + 1);
      if (auto r = element(e, level + 1); !r) return r;
    }
    indent(level);
    out_ += "</dict>\n";
    return {};
  }

 private:
  void indent(int level) { out_.append(static_cast<std::size_t>(level), '\t'); }

  void textElement(std::string_view name, std::string_view text, int level) {
    indent(level);
    if (text.empty()) {
      out_ += '<';
      out_ += name;
      out_ += "/>\n";
      return;
    }
    out_ += '<';
    out_ += name;
    out_ += '>';
    appendEscaped(out_, text);
    out_ += "</";
    out_ += name;
    out_ += ">\n";
  }

  // Numbers, dates and data need no escaping.
  template <class Fill>
  void rawElement(std::string_view name, int level, Fill fill) {
    indent(level);
    out_ += '<';
    out_ += name;
    out_ += '>';
    fill();
    out_ += "</";
    out_ += name;
    out_ += ">\n";
  }

  template <class I>
  void appendNumber(I n) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out_.append(buf, r.ptr);
  }

  std::string& out_;
};

}  // namespace

value::Result<void> AppendXml(std::string& out, const value::Value& v, int level) {
  return XmlWriter(out).element(v, level);
}

value::Result<void> AppendXml(std::string& out, const value::Map& m, int level) {
  if (level > maxDepth) return value::fail("plist: nesting too deep");
  return XmlWriter(out).dict(m, level);
}

value::Result<std::string> WriteXml(const value::Value& root) {
  std::string out(XmlPrologue);
  if (auto r = AppendXml(out, root, 1); !r) return std::unexpected(r.error());
  out += XmlEpilogue;
  return out;
}

}  // namespace plist
