// The JSON that results are printed as: one tab of indentation, keys in byte order, and the
// HTML-safe escapes, so output can be pasted into a web page unchanged.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "json/json.h"
#include "value/format.h"
#include "value/rfc3339.h"
#include "value/text_encoding.h"

namespace json {
namespace {

using value::Value;

// Containers deeper than any reader of ours produces; keeps the recursion bounded.
constexpr int maxDepth = 1000;

constexpr char hexDigits[] = "0123456789abcdef";

void appendString(std::string& out, std::string_view s) {
  out += '"';
  std::size_t plain = 0;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    std::size_t n = 1;
    char escape[8] = {};
    if (b < 0x80) {
      switch (b) {
        case '"': std::snprintf(escape, sizeof escape, "\\\""); break;
        case '\\': std::snprintf(escape, sizeof escape, "\\\\"); break;
        case '\n': std::snprintf(escape, sizeof escape, "\\n"); break;
        case '\r': std::snprintf(escape, sizeof escape, "\\r"); break;
        case '\t': std::snprintf(escape, sizeof escape, "\\t"); break;
        default:
          if (b < 0x20 || b == '<' || b == '>' || b == '&')
            std::snprintf(escape, sizeof escape, "\\u00%c%c", hexDigits[b >> 4], hexDigits[b & 0xF]);
      }
    } else {
      char32_t c;
      n = value::decodeUtf8(s, i, c);
      if (n == 0) {
        n = 1;
        std::snprintf(escape, sizeof escape, "\\ufffd");
      } else if (c == 0x2028 || c == 0x2029) {
        std::snprintf(escape, sizeof escape, "\\u202%c", c == 0x2028 ? '8' : '9');
      }
    }
    if (escape[0]) {
      out.append(s.substr(plain, i - plain));
      out += escape;
      plain = i + n;
    }
    i += n;
  }
  out.append(s.substr(plain));
  out += '"';
}

// The shortest digits that read back to the same number at the real's own precision, in plain
// decimal unless the magnitude is below 1e-6 or at least 1e21. Plain decimal comes from the
// shortest digits padded with zeros: to_chars asked for fixed notation would write the binary
// value's whole expansion (123456789012345683968 for 1.2345678901234568e20).
template <class F>
value::Result<void> appendReal(std::string& out, F f) {
  if (std::isnan(f)) return value::fail("json: unsupported value: NaN");
  if (std::isinf(f)) return value::fail(f < 0 ? "json: unsupported value: -Inf" : "json: unsupported value: +Inf");
  const F a = std::fabs(f);
  if (a == 0 || (a >= static_cast<F>(1e-6) && a < static_cast<F>(1e21))) {
    out += value::shortestDecimal(f);
    return {};
  }
  const std::string text = value::shortestScientific(f);
  // At least two exponent digits would be "e-07"; the short form "e-7" is what readers expect.
  const std::size_t e = text.find('e');
  out.append(text, 0, e + 2);
  std::string_view digits = std::string_view(text).substr(e + 2);
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  out += digits;
  return {};
}

// RFC 3339 in the date's own offset, with the fraction of a second that is not zero.
value::Result<void> appendDate(std::string& out, const value::DateTime& d) {
  out += '"';
  if (!value::appendRfc3339(out, d.seconds, d.nanoseconds, d.offsetSeconds)) {
    out.pop_back();
    return value::fail("json: " + std::string(value::yearOutOfRange));
  }
  out += '"';
  return {};
}

void appendBase64(std::string& out, std::string_view bytes) {
  out += '"';
  value::appendBase64(out, bytes);
  out += '"';
}

class Writer {
 public:
  value::Result<std::string> write(const Value& v) {
    if (auto r = element(v, 0); !r) return std::unexpected(r.error());
    return std::move(out_);
  }

 private:
  void newline(int level) {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(level), '\t');
  }

  template <class I>
  void appendNumber(I n) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out_.append(buf, r.ptr);
  }

  value::Result<void> element(const Value& v, int level) {
    if (level > maxDepth) return value::fail("json: nesting too deep");
    return std::visit(
        [&](const auto& x) -> value::Result<void> {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, value::Null>) {
            out_ += "null";
          } else if constexpr (std::is_same_v<T, std::string>) {
            appendString(out_, x);
          } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>) {
            appendNumber(x);
          } else if constexpr (std::is_same_v<T, value::NativeInt>) {
            appendNumber(x.value);
          } else if constexpr (std::is_same_v<T, double>) {
            return appendReal(out_, x);
          } else if constexpr (std::is_same_v<T, value::Real32>) {
            return appendReal(out_, x.value);
          } else if constexpr (std::is_same_v<T, bool>) {
            out_ += x ? "true" : "false";
          } else if constexpr (std::is_same_v<T, value::DateTime>) {
            return appendDate(out_, x);
          } else if constexpr (std::is_same_v<T, value::Bytes>) {
            appendBase64(out_, x.data);
          } else if constexpr (std::is_same_v<T, value::Array>) {
            if (x.empty()) {
              out_ += "[]";
              return {};
            }
            out_ += '[';
            bool first = true;
            for (auto& e : x) {
              if (!first) out_ += ',';
              first = false;
              newline(level + 1);
              if (auto r = element(e, level + 1); !r) return r;
            }
            newline(level);
            out_ += ']';
          } else if constexpr (std::is_same_v<T, value::Map>) {
            if (x.empty()) {
              out_ += "{}";
              return {};
            }
            out_ += '{';
            bool first = true;
            for (auto& [k, e] : x) {
              if (!first) out_ += ',';
              first = false;
              newline(level + 1);
              appendString(out_, k);
              out_ += ": ";
              if (auto r = element(e, level + 1); !r) return r;
            }
            newline(level);
            out_ += '}';
          }
          return {};
        },
        v.v);
  }

  std::string out_;
};

}  // namespace

value::Result<std::string> Write(const value::Value& v) { return Writer{}.write(v); }

}  // namespace json
