/*
 * Turns parameter text of the form (source:location) into a value. Preprocess splits at the first
 * colon and looks the word up in the sources table. For raw it returns the location as is;
 * otherwise getLink fetches it and the source's reader decodes the content. getLink reads file
 * URLs from disk and sends http and https to httpGet. Every HTTP fetch reads the user agent from
 * one process-wide static string.
 */
#include "parameter/preprocess.h"

#include <array>

#include "json/json.h"
#include "parameter/http_fetch.h"
#include "plist/plist.h"
#include "url/url.h"
#include "value/format.h"
#include "value/whole_file.h"

namespace parameter {
namespace {

// The function-local static is built on first use, so setUserAgent works whenever it is first
// called.
std::string& agentSetting() {
  static std::string agent;
  return agent;
}

value::Result<value::Value> readJson(std::string content) { return json::Read(content); }
value::Result<value::Value> readPlist(std::string content) { return plist::Read(content); }
// The text source keeps the fetched bytes unchanged as a string value, trailing newline included.
value::Result<value::Value> readText(std::string content) { return value::Value(std::move(content)); }

// A source without a reader is "raw": its location is the value and nothing is fetched.
struct Source {
  std::string_view word;
  value::Result<value::Value> (*read)(std::string content);
};

// The table order is the order that sourceWords returns.
constexpr std::array sources{
    Source{"raw", nullptr},
    Source{"text", readText},
    Source{"json", readJson},
    Source{"plist", readPlist},
};

// Matching is exact and case-sensitive, so "JSON" is an unknown word. Unknown words give nullptr,
// unlike raw, which is found but has no reader.
const Source* findSource(std::string_view word) {
  for (const Source& source : sources) {
    if (source.word == word) return &source;
  }
  return nullptr;
}

}  // namespace

std::vector<std::string_view> sourceWords() {
  std::vector<std::string_view> words;
  for (const Source& source : sources) words.push_back(source.word);
  return words;
}

void setUserAgent(std::string agent) { agentSetting() = std::move(agent); }
const std::string& userAgent() { return agentSetting(); }

value::Result<std::string> getLink(std::string_view location, std::string_view source) {
  auto parsed = url::ParseToUse(location);
  if (!parsed) return std::unexpected(parsed.error());
  // Files are read under the same value::parameterLimit as HTTP bodies.
  if (parsed->scheme == "file") return value::ReadFile(parsed->path, value::parameterLimit);
  if (parsed->scheme != "http" && parsed->scheme != "https")
    return value::fail("unsupported protocol scheme " + value::quote(parsed->scheme));
  // Only the word "plist" asks for the plist Accept header. The user agent is read at each fetch.
  return httpGet(std::string(location), FetchHeaders{source == "plist", userAgent()}, value::parameterLimit);
}

value::Result<value::Value> Preprocess(std::string_view text) {
  // Both parentheses must be at the very ends, so "(raw:y) " with a trailing space stays plain
  // text.
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return value::Value(text);
  std::string_view inner = text.substr(1, text.size() - 2);
  // Only the first colon splits, so "(raw:a:b)" has location "a:b".
  auto colon = inner.find(':');
  if (colon == std::string_view::npos) return value::Value(text);
  std::string_view word = inner.substr(0, colon);
  std::string_view location = inner.substr(colon + 1);
  const Source* source = findSource(word);
  // The raw location is never parsed as a URL, so "(raw:)" gives the empty string.
  if (source != nullptr && source->read == nullptr) return value::Value(location);

  // Fetched before the source word is looked at: an unknown word still reads its location.
  auto content = getLink(location, word);
  if (!content) return std::unexpected(content.error());
  if (source == nullptr) return value::Value(text);
  return source->read(std::move(*content));
}

}  // namespace parameter
