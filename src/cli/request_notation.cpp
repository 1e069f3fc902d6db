#include "cli/request_notation.h"

#include <functional>
#include <unordered_set>
#include <vector>

namespace cli {
namespace {

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

// The parameters of the request named last. They are gathered in word order and sorted into the
// request's map once, when the next request starts or the words end: inserting each into the
// sorted map would shift the entries after it, which makes many parameters cost the square of
// their number. The names stored so far answer the duplicate test meanwhile.
class ParameterGathering {
 public:
  bool holds(std::string_view name) const { return names_.contains(name); }

  void add(std::string name, value::Value v) {
    names_.emplace(name);
    entries_.emplace_back(std::move(name), std::move(v));
  }

  // Puts what was gathered into `request` (of a repeated name the last value wins) and starts
  // over for the next request.
  void settleInto(api::Request& request) {
    if (!entries_.empty()) request.Parameters = value::Map::FromEntries(std::move(entries_));
    entries_.clear();
    names_.clear();
  }

 private:
  std::vector<value::Map::value_type> entries_;
  std::unordered_set<std::string, NameHash, std::equal_to<>> names_;
};

}  // namespace

value::Result<std::vector<api::Request>> requestsFromArguments(std::span<const std::string> words,
                                                               const ParameterReaders& readers) {
  std::vector<api::Request> requests;
  ParameterGathering parameters;
  for (stringStack stack = newStringStack(words); !stack.atEnd();) {
    const std::string& word = stack.next();
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos) {
      if (!requests.empty()) parameters.settleInto(requests.back());
      requests.push_back(api::NewRequest(word));
      continue;
    }
    if (requests.empty()) return value::fail("illegal parameter without request: " + word);
    const std::string_view rawKey = std::string_view(word).substr(0, equals);
    // The raw key, as written, against the final names already stored: x=1 then x:integer=2 is
    // a replacement, x:integer=1 then x=2 a duplicate.
    if (parameters.holds(rawKey)) return value::fail("illegal duplicate parameter: " + word);
    auto preprocessed = readers.preprocess(std::string_view(word).substr(equals + 1));
    if (!preprocessed) return value::fail("invalid parameter: " + preprocessed.error().text());
    auto coerced = readers.coerceForKey(rawKey, std::move(*preprocessed));
    if (!coerced) return value::fail("invalid coercion: " + coerced.error().text());
    parameters.add(std::move(coerced->first), std::move(coerced->second));
  }
  if (!requests.empty()) parameters.settleInto(requests.back());
  return requests;
}

}  // namespace cli
