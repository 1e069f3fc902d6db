#include "cli/request_notation.h"

namespace cli {

value::Result<std::vector<api::Request>> requestsFromArguments(std::span<const std::string> words,
                                                               const ParameterReaders& readers) {
  std::vector<api::Request> requests;
  for (stringStack stack = newStringStack(words); !stack.atEnd();) {
    const std::string& word = stack.next();
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos) {
      requests.push_back(api::NewRequest(word));
      continue;
    }
    if (requests.empty()) return value::fail("illegal parameter without request: " + word);
    const std::string_view rawKey = std::string_view(word).substr(0, equals);
    value::Map& parameters = *requests.back().Parameters;
    // The raw key, as written, against the final names already stored: x=1 then x:integer=2 is
    // a replacement, x:integer=1 then x=2 a duplicate.
    if (parameters.contains(rawKey)) return value::fail("illegal duplicate parameter: " + word);
    auto preprocessed = readers.preprocess(std::string_view(word).substr(equals + 1));
    if (!preprocessed) return value::fail("invalid parameter: " + preprocessed.error().text());
    auto coerced = readers.coerceForKey(rawKey, std::move(*preprocessed));
    if (!coerced) return value::fail("invalid coercion: " + coerced.error().text());
    parameters.insert_or_assign(std::move(coerced->first), std::move(coerced->second));
  }
  return requests;
}

}  // namespace cli
