// Reads the OpenStep text form and its GNUstep extensions (<*I..>, <*R..>, <*B..>, <*D..>).

#include "platform/numbers.h"
#include "value/ascii.h"
#include "value/rfc3339.h"
#include "plist/forms.h"

namespace plist {
namespace {

using value::Value;

// Characters that may make up a string without quotes. Digits are among them, so an unquoted 42
// reads as the text "42", not as a number.
bool isUnquoted(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

// Gives a digit's value, or -1 when asciiDigitValue rates the character 16 or more. Used for \U
// escapes and for <..> data.
int hexDigit(char c) {
  const int digit = value::asciiDigitValue(c);
  return digit < 16 ? digit : -1;
}

// A recursive-descent reader over a view of the input. at_ is the only cursor: each parse step
// starts on a value and leaves at_ just past it. skip() runs between tokens, so comments and white
// space may sit anywhere between them.
class TextReader {
 public:
  explicit TextReader(std::string_view s) : s_(s) {
    // A UTF-8 byte order mark is dropped so that it is not taken as an unexpected character.
    if (s_.starts_with("\xEF\xBB\xBF")) s_.remove_prefix(3);
  }

  value::Result<Value> read() {
    if (auto r = skip(); !r) return std::unexpected(r.error());
    // Input holding only white space and comments reads as an empty dictionary.
    if (at_ == s_.size()) return Value(value::Map{});
    // Kept so that a strings file can be read again from its first key.
    std::size_t start = at_;
    auto v = parse(0);
    if (!v) return v;
    if (auto r = skip(); !r) return std::unexpected(r.error());
    if (at_ == s_.size()) return v;
    // "key = value;" pairs without braces: a strings file, read as one dictionary.
    if (v->is<std::string>() && s_[at_] == '=') {
      at_ = start;
      return dictBody(0, false);
    }
    return error("unexpected data after the value");
  }

 private:
  // The offset is the cursor at the moment of failure; for example, "(a b" stops at 3.
  std::unexpected<value::Error> error(std::string_view what) const {
    return value::fail("plist: invalid text property list: " + std::string(what) + " at offset " +
                       std::to_string(at_));
  }

  // Skips white space and comments.
  value::Result<void> skip() {
    while (at_ < s_.size()) {
      char c = s_[at_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        ++at_;
      } else if (c == '/' && at_ + 1 < s_.size() && s_[at_ + 1] == '/') {
        // A // comment runs to the line feed, or to the end of the data when none follows.
        std::size_t end = s_.find('\n', at_);
        at_ = end == std::string_view::npos ? s_.size() : end + 1;
      } else if (c == '/' && at_ + 1 < s_.size() && s_[at_ + 1] == '*') {
        std::size_t end = s_.find("*/", at_ + 2);
        if (end == std::string_view::npos) return error("unterminated comment");
        at_ = end + 2;
      } else {
        break;
      }
    }
    return {};
  }

  value::Result<Value> parse(int depth) {
    // Each nested dictionary or array adds one to depth. Unlike the other errors, this one carries
    // no offset.
    if (depth > maxDepth) return value::fail("plist: nesting too deep");
    if (at_ >= s_.size()) return error("unexpected end");
    char c = s_[at_];
    if (c == '{') {
      ++at_;
      return dictBody(depth, true);
    }
    if (c == '(') {
      ++at_;
      return array(depth);
    }
    // Either quote character opens a string, and the same character closes it.
    if (c == '"' || c == '\'') return quoted();
    if (c == '<') return angled();
    if (isUnquoted(c)) {
      std::size_t start = at_;
      while (at_ < s_.size() && isUnquoted(s_[at_])) ++at_;
      return Value(std::string(s_.substr(start, at_ - start)));
    }
    return error("unexpected character");
  }

  // When braced, the body ends at '}' and running out of data is an error. When not braced, it
  // ends only at the end of the data. Entries reach Map::FromEntries in the order they were read.
  value::Result<Value> dictBody(int depth, bool braced) {
    std::vector<value::Map::value_type> entries;
    for (;;) {
      if (auto r = skip(); !r) return std::unexpected(r.error());
      if (at_ == s_.size()) {
        if (braced) return error("unterminated dictionary");
        return Value(value::Map::FromEntries(std::move(entries)));
      }
      if (braced && s_[at_] == '}') {
        ++at_;
        return Value(value::Map::FromEntries(std::move(entries)));
      }
      auto key = parse(depth + 1);
      if (!key) return key;
      auto* text = key->get<std::string>();
      // Keys must read as strings, so "{ (a) = b; }" fails here, with the cursor already past the
      // array.
      if (!text) return error("dictionary key is not a string");
      if (auto r = skip(); !r) return std::unexpected(r.error());
      if (at_ == s_.size() || s_[at_] != '=') return error("expected '='");
      ++at_;
      if (auto r = skip(); !r) return std::unexpected(r.error());
      auto v = parse(depth + 1);
      if (!v) return v;
      entries.emplace_back(std::move(*text), std::move(*v));
      if (auto r = skip(); !r) return std::unexpected(r.error());
      // A ';' ends each pair. In a braced body the last pair may leave it out before '}', but an
      // unbraced body needs it after every pair, the last one included.
      if (at_ < s_.size() && s_[at_] == ';') {
        ++at_;
      } else if (!(braced && at_ < s_.size() && s_[at_] == '}')) {
        return error("expected ';'");
      }
    }
  }

  // Called with at_ just past '('. Items are separated by ','; a trailing comma before ')' is
  // accepted, so "(1, 2,)" holds two items.
  value::Result<Value> array(int depth) {
    value::Array array;
    for (;;) {
      if (auto r = skip(); !r) return std::unexpected(r.error());
      if (at_ == s_.size()) return error("unterminated array");
      if (s_[at_] == ')') {
        ++at_;
        return Value(std::move(array));
      }
      auto v = parse(depth + 1);
      if (!v) return v;
      array.push_back(std::move(*v));
      if (auto r = skip(); !r) return std::unexpected(r.error());
      if (at_ < s_.size() && s_[at_] == ',') {
        ++at_;
      } else if (at_ < s_.size() && s_[at_] != ')') {
        return error("expected ',' or ')'");
      }
    }
  }

  // Starts on the quote character and decodes escapes into UTF-8. Any other byte is copied as it
  // is.
  value::Result<Value> quoted() {
    char quote = s_[at_++];
    std::string out;
    char16_t pendingHigh = 0;  // a high surrogate waiting for its low half
    // An unmatched high surrogate becomes U+FFFD as soon as anything other than a low-surrogate
    // escape follows it.
    auto flushHigh = [&] {
      if (pendingHigh) value::appendUtf8(out, 0xFFFD);
      pendingHigh = 0;
    };
    while (at_ < s_.size()) {
      char c = s_[at_++];
      if (c == quote) {
        flushHigh();
        return Value(std::move(out));
      }
      if (c != '\\') {
        flushHigh();
        out += c;
        continue;
      }
      // A backslash as the last byte leaves the loop, and the string is reported as unterminated.
      if (at_ == s_.size()) break;
      char e = s_[at_++];
      if (e == 'u' || e == 'U') {
        char32_t u = 0;
        int n = 0;
        for (; n < 4 && at_ < s_.size() && hexDigit(s_[at_]) >= 0; ++n) u = u * 16 + hexDigit(s_[at_++]);
        if (n == 0) return error("invalid \\U escape");
        if (value::isHighSurrogate(u)) {
          flushHigh();
          pendingHigh = static_cast<char16_t>(u);
        } else if (value::isLowSurrogate(u) && pendingHigh) {
          value::appendUtf8(out, value::joinSurrogates(pendingHigh, u));
          pendingHigh = 0;
        } else {
          flushHigh();
          value::appendUtf8(out, value::isSurrogate(u) ? 0xFFFD : u);
        }
        continue;
      }
      flushHigh();
      if (e >= '0' && e <= '7') {
        unsigned n = e - '0';
        // Takes up to three octal digits, keeps their low eight bits and treats the result as a
        // code point. So \351 (233) becomes U+00E9, two UTF-8 bytes rather than one raw byte.
        for (int k = 0; k < 2 && at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '7'; ++k) n = n * 8 + (s_[at_++] - '0');
        value::appendUtf8(out, n & 0xFF);
        continue;
      }
      switch (e) {
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'v': out += '\v'; break;
        default: out += e;  // \" \\ \' and any other character stand for themselves
      }
    }
    return error("unterminated quoted string");
  }

  value::Result<Value> angled() {
    // The first '>' after the '<' ends the value, for data and typed values alike.
    std::size_t end = s_.find('>', at_);
    if (end == std::string_view::npos) return error("unterminated '<'");
    std::string_view body = s_.substr(at_ + 1, end - at_ - 1);
    if (body.starts_with('*')) {
      auto v = typed(body.substr(1));
      // On failure at_ stays on the '<', so the error reports that offset.
      if (v) at_ = end + 1;
      return v;
    }
    std::string bytes;
    int high = -1;
    for (char c : body) {
      // White space between hex digits is skipped, so <0fbd 7780> is four bytes.
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
      int d = hexDigit(c);
      if (d < 0) return error("invalid data");
      if (high < 0) {
        high = d;
      } else {
        // Two digits make one byte, the first as the high nibble: "0f" gives 0x0F.
        bytes += static_cast<char>(high << 4 | d);
        high = -1;
      }
    }
    // A leftover digit fails, as in <0fb>. at_ has not moved, so the offset is that of the '<'.
    if (high >= 0) return error("odd number of hex digits in data");
    at_ = end + 1;
    return Value(value::Bytes{std::move(bytes)});
  }

  // body is the text after "<*": its first character picks the type and the rest is the value's
  // text.
  value::Result<Value> typed(std::string_view body) {
    if (body.empty()) return error("empty typed value");
    char type = body.front();
    std::string_view text = body.substr(1);
    if (type == 'B') {
      if (text == "Y") return Value(true);
      if (text == "N") return Value(false);
      return error("invalid boolean");
    }
    if (type == 'I') {
      bool negative = text.starts_with('-');
      // Taking substr of a bool drops exactly one leading sign character when there is one.
      std::string_view digits = text.substr(negative || text.starts_with('+'));
      auto n = integerValue(negative, digits);
      if (!n) return error("invalid integer");
      return std::move(*n);
    }
    if (type == 'R') {
      std::string_view t = text.substr(text.starts_with('+'));
      double d = 0;
      auto r = platform::FromChars(t.data(), t.data() + t.size(), d);
      // The whole text must parse, so empty text or trailing characters fail.
      if (t.empty() || r.ec != std::errc{} || r.ptr != t.data() + t.size()) return error("invalid real");
      return Value(d);
    }
    if (type == 'D') return dateValue(text);
    return error("unknown typed value");
  }

  // "2001-01-01 00:00:00 +0000"
  value::Result<Value> dateValue(std::string_view t) {
    value::CivilTime civil;
    value::Offset offset;
    value::DateTime dt;
    // Expects civil time, one space, then an offset, with nothing after. readCivil and readOffset
    // advance t past what they read. invalidField refuses days that do not exist, such as
    // 2023-02-29.
    if (!value::readCivil(t, ' ', false, civil, dt.nanoseconds) || !t.starts_with(' ')) return error("invalid date");
    t.remove_prefix(1);
    if (!value::readOffset(t, false, offset) || !t.empty() ||
        value::invalidField(civil, true) != value::CivilField::None)
      return error("invalid date");
    // Subtracting the offset gives UTC: 2001-01-01 12:00:00 +0100 gives 978307200 + 43200 - 3600 =
    // 978346800.
    dt.seconds = value::secondsFromCivil(civil) - offset.seconds();
    return Value(std::move(dt));
  }

  // Not owned, so the input must outlive the reader.
  std::string_view s_;
  std::size_t at_ = 0;
};

}  // namespace

value::Result<value::Value> ReadText(std::string_view data) { return TextReader(data).read(); }

}  // namespace plist
