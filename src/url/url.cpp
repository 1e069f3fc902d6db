#include "url/url.h"

#include "value/ascii.h"
#include "value/format.h"

namespace url {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
int hexValue(char c) {
  const int digit = value::asciiDigitValue(c);
  return digit < 16 ? digit : -1;
}

// How many leading characters may form a scheme: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ).
std::size_t schemeLength(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (isAlpha(text[i]) || (i > 0 && (isDigit(text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.'))))
    ++i;
  return i;
}

std::unexpected<value::Error> failure(std::string_view text, std::string_view reason) {
  return value::fail(ErrorText(text, reason));
}

// `piece`, a part of `text`, in double quotes for a reason; nothing when it overlaps what the
// user may have meant as a password.
std::string quotedPiece(std::string_view text, std::string_view piece) {
  if (const auto secret = SecretSpan(text)) {
    const auto begin = static_cast<std::size_t>(piece.data() - text.data());
    if (begin < secret->second && begin + piece.size() > secret->first) return "";
  }
  return " " + value::quote(piece);
}

std::optional<std::string> percentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    const int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += char(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// The first escape that does not decode, for the error text.
std::string_view badEscape(std::string_view s) {
  const auto at = s.find('%');
  for (auto i = at; i != std::string_view::npos; i = s.find('%', i + 1)) {
    if (i + 2 >= s.size() || hexValue(s[i + 1]) < 0 || hexValue(s[i + 2]) < 0) return s.substr(i, 3);
  }
  return s.substr(at, 1);
}

// The address part after "//", a piece of `text` (for the messages): [userinfo "@"] host
// [":" port], the host an IPv6 literal in brackets or as written; the port, when written, all
// digits. The user and password are percent-decoded.
value::Result<void> parseAuthority(std::string_view text, std::string_view authority, Url& url) {
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    const auto colon = userinfo.find(':');
    auto user = percentDecode(userinfo.substr(0, colon));
    if (!user) return failure(text, "invalid userinfo");
    url.username = std::move(*user);
    if (colon != std::string_view::npos) {
      auto password = percentDecode(userinfo.substr(colon + 1));
      if (!password) return failure(text, "invalid userinfo");
      url.password = std::move(*password);
    }
  }
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return failure(text, "missing ']' in host");
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after[0] != ':') return failure(text, "invalid port" + quotedPiece(text, after) + " after host");
  }
  if (const auto port = WrittenPort(authority)) {
    for (char c : *port) {
      if (!isDigit(c))
        return failure(text, "invalid port" + quotedPiece(text, {port->data() - 1, port->size() + 1}) + " after host");
    }
  }
  url.host = std::string(authority);
  return {};
}

}  // namespace

std::optional<std::pair<std::size_t, std::size_t>> SecretSpan(std::string_view text) {
  // The separator: "scheme:" and then "//" when written. Without a scheme only "//" separates.
  std::size_t start = 0;
  const std::size_t i = schemeLength(text);
  if (i > 0 && i < text.size() && text[i] == ':') start = i + 1;
  const bool slashes = text.substr(start).starts_with("//");
  if (slashes) start += 2;
  // The last "@": a password may hold "@", "/", "?" and "#" that the generic syntax would cut at.
  const auto at = text.rfind('@');
  if (at == std::string_view::npos || at < start) return std::nullopt;
  const auto colon = text.substr(start, at - start).find(':');
  if (colon != std::string_view::npos) return std::pair(start + colon + 1, at);
  // "ann:pw@host" reads as scheme "ann", but its user may have meant a name and a password.
  if (!slashes && start > 0) return std::pair(start, at);
  return std::nullopt;
}

std::string Redacted(std::string_view text) {
  const auto secret = SecretSpan(text);
  if (!secret) return std::string(text);
  std::string out(text.substr(0, secret->first));
  out += "xxxxx";
  out += text.substr(secret->second);
  return out;
}

bool UserInfoCutShort(std::string_view text) {
  const auto secret = SecretSpan(text);
  return secret && text.substr(secret->first, secret->second - secret->first).find_first_of("/?#") != std::string_view::npos;
}

std::optional<std::string_view> WrittenPort(std::string_view hostPart) {
  std::size_t colon = std::string_view::npos;
  if (hostPart.starts_with('[')) {
    const auto close = hostPart.find(']');
    if (close != std::string_view::npos && close + 1 < hostPart.size() && hostPart[close + 1] == ':') colon = close + 1;
  } else {
    colon = hostPart.rfind(':');
  }
  if (colon == std::string_view::npos) return std::nullopt;
  return hostPart.substr(colon + 1);
}

std::optional<std::uint16_t> PortNumber(std::string_view digits) {
  const auto number = value::readDigits(digits, 10, std::numeric_limits<std::uint16_t>::max());
  if (!number || *number == 0) return std::nullopt;
  return static_cast<std::uint16_t>(*number);
}

std::string ErrorText(std::string_view text, std::string_view reason) {
  // Quoted: a control character in the URL must not reach the log as it is.
  std::string message = "parse ";
  message += value::quote(Redacted(text));
  message += ": ";
  message += reason;
  return message;
}

value::Result<Url> ParseToUse(std::string_view text) {
  static constexpr std::string_view cutShortReason =
      "\"/\", \"?\" or \"#\" before the last \"@\" (percent-encode them in a password: %2F, %3F, %23; "
      "or \"@\" in a path or query: %40)";
  if (UserInfoCutShort(text)) return value::fail(ErrorText(text, cutShortReason));
  return Parse(text);
}

value::Result<Url> Parse(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return failure(text, "invalid control character in URL");
  }
  Url url;
  std::string_view rest = text;
  if (auto cut = rest.find_first_of("?#"); cut != std::string_view::npos) rest = rest.substr(0, cut);

  // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
  const std::size_t i = schemeLength(rest);
  if (i < rest.size() && rest[i] == ':') {
    if (i == 0) return failure(text, "missing protocol scheme");
    url.scheme = value::asciiLower(rest.substr(0, i));
    rest.remove_prefix(i + 1);
  } else if (auto colon = rest.find(':'); colon != std::string_view::npos && rest.substr(0, colon).find('/') == std::string_view::npos) {
    return failure(text, colon == 0 ? "missing protocol scheme" : "first path segment in URL cannot contain colon");
  }

  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t end = rest.find('/');
    if (auto parsed = parseAuthority(text, rest.substr(0, end), url); !parsed) return std::unexpected(parsed.error());
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  } else if (!url.scheme.empty() && !rest.empty() && rest[0] != '/') {
    url.opaque = true;
    return url;
  }

  auto path = percentDecode(rest);
  if (!path) return failure(text, "invalid URL escape" + quotedPiece(text, badEscape(rest)));
  url.path = std::move(*path);
  return url;
}

}  // namespace url
