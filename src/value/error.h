#pragma once
// Failures are values: an Error carries its text. Fixed errors are made once and compared by
// identity (Error::is), never by text.
#include <expected>
#include <memory>
#include <string>
#include <utility>

#ifdef LV_OWN_EXPECTED
#include "value/expected.h"
#endif

namespace value {

class Error {
 public:
  explicit Error(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}

  const std::string& text() const { return *text_; }
  // True when both were made by the same construction: the identity of a fixed error.
  bool is(const Error& other) const { return text_ == other.text_; }

 private:
  std::shared_ptr<const std::string> text_;
};

// std::expected, or our own where the standard library's is faulty (value/expected.h).
template <class T>
#ifdef LV_OWN_EXPECTED
using Result = Expected<T, Error>;
#else
using Result = std::expected<T, Error>;
#endif

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error(std::move(text))); }
inline std::unexpected<Error> fail(const Error& error) { return std::unexpected(error); }

// What every expired time limit reports.
inline const Error& ErrDeadlineExceeded() {
  static const Error error("context deadline exceeded");
  return error;
}

}  // namespace value
