#pragma once
// The request notation: the words after the options become an ordered list of requests. A word
// without "=" names a new request; a word with one adds a parameter to the request named last.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/request.h"
#include "value/error.h"
#include "value/value.h"

namespace cli {

// Not a stack: a cursor that hands out the words front to back, in the order given.
class stringStack {
 public:
  explicit stringStack(std::span<const std::string> words) : words_(words) {}
  bool atEnd() const { return position_ == words_.size(); }
  // Takes the next word; only valid when !atEnd().
  const std::string& next() { return words_[position_++]; }

 private:
  std::span<const std::string> words_;
  std::size_t position_ = 0;
};

inline stringStack newStringStack(std::span<const std::string> words) { return stringStack(words); }

// How a parameter's value text is read and typed: the parameter engine in the program, stand-ins
// in tests that look at the notation alone.
struct ParameterReaders {
  value::Result<value::Value> (*preprocess)(std::string_view text);
  value::Result<std::pair<std::string, value::Value>> (*coerceForKey)(std::string_view key,
                                                                      value::Value v);
};

// The whole list, or the first error; never a partial list.
value::Result<std::vector<api::Request>> requestsFromArguments(std::span<const std::string> words,
                                                               const ParameterReaders& readers);

}  // namespace cli
