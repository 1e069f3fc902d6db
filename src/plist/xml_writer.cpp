// The XML form as the tool prints results and file configurations: one tab of indentation,
// keys in byte order, self-closing empty elements.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "plist/forms.h"
#include "plist/plist.h"
#include "value/format.h"
#include "value/rfc3339.h"

namespace plist {
namespace {

using value::Value;

bool isXmlChar(char32_t c) {
  return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Bytes that stand for themselves in character data: the run that is copied unlooked at.
constexpr auto plainBytes = [] {
  std::array<bool, 256> plain{};
  for (int b = 0x20; b < 0x80; ++b) plain[b] = b != '&' && b != '<' && b != '>' && b != '"' && b != '\'';
  return plain;
}();

void appendEscaped(std::string& out, std::string_view s) {
  std::size_t plain = 0;  // start of the run not yet copied
  for (std::size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (plainBytes[b]) {
      ++i;
      continue;
    }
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

std::string codePoint(char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
  return buffer;
}

// `subject` names the text: a key, the string under one, or a string outside any dictionary.
std::unexpected<value::Error> uncarriable(const std::string& subject, char32_t c) {
  return value::fail("plist: " + subject + " holds " + codePoint(c) + ", which XML 1.0 cannot carry");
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
  char digitBuffer[32];  // at most 17 significant digits
  std::size_t digitCount = 0;
  for (char c : sci.substr(0, e))
    if (c != '.') digitBuffer[digitCount++] = c;
  const std::string_view digits(digitBuffer, digitCount);
  int exp = 0;
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exp);
  if (negative) out += '-';
  if (exp < -4 || exp >= 6) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out += digits.substr(1);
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
      out += digits.substr(0, whole);
      out += '.';
      out += digits.substr(whole);
    }
  }
}

// The walk over a value that every XML output shares, with the writer's refusals: a null
// value (entries of a dictionary that are null are left out) and nesting beyond maxDepth.
// `Out` receives the elements; Check below receives nothing, so that a caller can learn that
// a value is writable before it writes any of it.
//
// Refusing texts XML cannot carry, the walk names the key they are or stand under.
template <class Out>
class Walk {
 public:
  Walk(Out& out, XmlTexts texts) : out_(out), refuse_(texts == XmlTexts::refused) {}

  value::Result<void> element(const Value& v, int level) {
    if (level > maxDepth) return value::fail("plist: nesting too deep");
    if (auto* a = v.get<value::Array>()) return array(*a, level);
    if (auto* m = v.get<value::Map>()) return dict(*m, level);
    if (v.isNull()) return value::fail("plist: cannot encode a null value");
    if (auto* s = v.get<std::string>(); s && refuse_) {
      if (const auto c = FirstUncarriable(*s))
        return uncarriable(key_ ? "the string under key " + value::quote(*key_) : "a string", *c);
    }
    if (auto* d = v.get<value::DateTime>(); d && !value::rfc3339Writable(d->seconds, 0))
      return value::fail("plist: " + std::string(value::yearOutOfRange));
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (!std::is_same_v<T, value::Null> && !std::is_same_v<T, value::Array> &&
                        !std::is_same_v<T, value::Map>)
            out_.scalar(x, level);
        },
        v.v);
    return {};
  }

  value::Result<void> dict(const value::Map& m, int level) {
    const std::string* outer = key_;
    out_.tag("<dict>\n", level);
    for (auto& [k, e] : m) {
      if (e.isNull()) continue;
      if (refuse_) {
        if (const auto c = FirstUncarriable(k)) return uncarriable("key " + value::quote(k), *c);
      }
      out_.text("key", k, level + 1);
      key_ = &k;
      if (auto r = element(e, level + 1); !r) return r;
    }
    key_ = outer;
    out_.tag("</dict>\n", level);
    return {};
  }

 private:
  value::Result<void> array(const value::Array& a, int level) {
    out_.tag("<array>\n", level);
    for (auto& e : a) {
      if (e.isNull()) return value::fail("plist: cannot encode a null array element");
      if (auto r = element(e, level + 1); !r) return r;
    }
    out_.tag("</array>\n", level);
    return {};
  }

  Out& out_;
  const bool refuse_;
  const std::string* key_ = nullptr;  // the key the current value stands under
};

class Emit {
 public:
  explicit Emit(std::string& out) : out_(out) {}

  // A line of its own: an opening or closing tag.
  void tag(std::string_view tag, int level) {
    indent(level);
    out_ += tag;
  }

  void text(std::string_view name, std::string_view text, int level) {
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

  void scalar(const std::string& x, int level) { text("string", x, level); }
  void scalar(std::int64_t x, int level) { raw("integer", level, [&] { appendNumber(x); }); }
  void scalar(std::uint64_t x, int level) { raw("integer", level, [&] { appendNumber(x); }); }
  void scalar(value::NativeInt x, int level) {
    raw("integer", level, [&] { appendNumber(static_cast<std::int64_t>(x.value)); });
  }
  void scalar(double x, int level) { raw("real", level, [&] { appendReal(out_, x); }); }
  void scalar(value::Real32 x, int level) { raw("real", level, [&] { appendReal(out_, x.value); }); }
  void scalar(bool x, int level) {
    indent(level);
    out_ += x ? "<true/>\n" : "<false/>\n";
  }
  // In UTC, without the fraction of a second.
  void scalar(const value::DateTime& x, int level) {
    raw("date", level, [&] { value::appendRfc3339(out_, x.seconds, 0, 0); });
  }
  void scalar(const value::Bytes& x, int level) { raw("data", level, [&] { value::appendBase64(out_, x.data); }); }

 private:
  void indent(int level) { out_.append(static_cast<std::size_t>(level), '\t'); }

  // Numbers, dates and data need no escaping.
  template <class Fill>
  void raw(std::string_view name, int level, Fill fill) {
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

struct Check {
  void tag(std::string_view, int) {}
  void text(std::string_view, std::string_view, int) {}
  template <class T>
  void scalar(const T&, int) {}
};

template <class Out>
value::Result<void> walkMap(Out& out, const value::Map& m, int level, XmlTexts texts) {
  if (level > maxDepth) return value::fail("plist: nesting too deep");
  return Walk<Out>(out, texts).dict(m, level);
}

}  // namespace

std::optional<char32_t> FirstUncarriable(std::string_view text) {
  // Bytes alone tell: a control byte is the character itself, and EF BF BE / EF BF BF can only
  // be U+FFFE / U+FFFF, since EF is never inside another character's bytes.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return b;
    if (b == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF) {
      const auto last = static_cast<unsigned char>(text[i + 2]);
      if (last == 0xBE || last == 0xBF) return last == 0xBE ? 0xFFFE : 0xFFFF;
    }
  }
  return std::nullopt;
}

value::Result<void> AppendXml(std::string& out, const value::Value& v, int level, XmlTexts texts) {
  Emit emit(out);
  return Walk<Emit>(emit, texts).element(v, level);
}

value::Result<void> AppendXml(std::string& out, const value::Map& m, int level, XmlTexts texts) {
  Emit emit(out);
  return walkMap(emit, m, level, texts);
}

value::Result<void> CheckXml(const value::Value& v, int level, XmlTexts texts) {
  Check check;
  return Walk<Check>(check, texts).element(v, level);
}

value::Result<void> CheckXml(const value::Map& m, int level, XmlTexts texts) {
  Check check;
  return walkMap(check, m, level, texts);
}

value::Result<std::string> WriteXml(const value::Value& root) {
  std::string out(xmlPrologue);
  if (auto r = AppendXml(out, root, 1); !r) return std::unexpected(r.error());
  out += xmlEpilogue;
  return out;
}

}  // namespace plist
