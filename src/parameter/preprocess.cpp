#include "parameter/preprocess.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "json/json.h"
#include "parameter/http_fetch.h"
#include "plist/plist.h"
#include "value/format.h"

namespace parameter {
namespace {

std::string& agentSetting() {
  static std::string agent;
  return agent;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  c = lower(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The parts of a URL that a fetch needs, by the generic syntax.
struct Url {
  std::string scheme;  // lower case; empty when there is none
  std::string path;    // percent-decoded
};

value::Result<std::string> percentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    int hi = i + 2 < s.size() ? hexValue(s[i + 1]) : -1;
    int lo = i + 2 < s.size() ? hexValue(s[i + 2]) : -1;
    if (hi < 0 || lo < 0) return value::fail("invalid URL escape " + value::quote(s.substr(i, 3)));
    out += char(hi * 16 + lo);
    i += 2;
  }
  return out;
}

value::Result<Url> parseUrl(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return value::fail("parse " + value::quote(text) + ": invalid control character in URL");
  Url url;
  std::string_view rest = text;
  // A scheme is a letter, then letters, digits, "+", "-" or ".", then ":".
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (isAlpha(c) || (i > 0 && (isDigit(c) || c == '+' || c == '-' || c == '.'))) continue;
    if (c == ':') {
      if (i == 0) return value::fail("parse " + value::quote(text) + ": missing protocol scheme");
      for (char s : text.substr(0, i)) url.scheme += lower(s);
      rest = text.substr(i + 1);
    }
    break;
  }
  if (auto cut = rest.find_first_of("?#"); cut != std::string_view::npos) rest = rest.substr(0, cut);
  if (rest.starts_with("//")) {
    auto slash = rest.find('/', 2);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  } else if (!url.scheme.empty() && !rest.starts_with("/")) {
    rest = {};  // opaque, as in file:name: no path to read
  }
  auto path = percentDecode(rest);
  if (!path) return std::unexpected(path.error());
  url.path = std::move(*path);
  return url;
}

value::Result<std::string> readFile(const std::string& path) {
  if (path.find('\0') != std::string::npos) return value::fail("open " + value::quote(path) + ": invalid path");
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return value::fail("open " + path + ": " + std::strerror(errno));
  std::string content;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      ::close(fd);
      return value::fail("read " + path + ": " + std::strerror(error));
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return content;
}

}  // namespace

void setUserAgent(std::string agent) { agentSetting() = std::move(agent); }
const std::string& userAgent() { return agentSetting(); }

value::Result<std::string> getLink(std::string_view location, std::string_view source) {
  auto url = parseUrl(location);
  if (!url) return std::unexpected(url.error());
  if (url->scheme == "file") return readFile(url->path);
  if (url->scheme != "http" && url->scheme != "https")
    return value::fail("unsupported protocol scheme " + value::quote(url->scheme));
  return httpGet(std::string(location), FetchHeaders{source == "plist", userAgent()});
}

value::Result<value::Value> Preprocess(std::string_view text) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return value::Value(text);
  std::string_view inner = text.substr(1, text.size() - 2);
  auto colon = inner.find(':');
  if (colon == std::string_view::npos) return value::Value(text);
  std::string_view source = inner.substr(0, colon);
  std::string_view location = inner.substr(colon + 1);
  if (source == "raw") return value::Value(location);

  // Fetched before the source word is looked at: an unknown word still reads its location.
  auto content = getLink(location, source);
  if (!content) return std::unexpected(content.error());
  if (source == "json") return json::Read(*content);
  if (source == "plist") return plist::Read(*content);
  if (source == "text") return value::Value(std::move(*content));
  return value::Value(text);
}

}  // namespace parameter
