// glibc declares strtod_l only for _GNU_SOURCE (g++ always defines it, clang with libc++ not);
// macOS and the BSDs declare it in <xlocale.h>.
#if defined(__linux__) && !defined(_GNU_SOURCE)
#define _GNU_SOURCE
#endif
#include "platform/numbers.h"

#include <locale.h>
#include <stdlib.h>
#if defined(__APPLE__) || defined(__FreeBSD__) || defined(__DragonFly__)
#include <xlocale.h>
#endif

#include <cerrno>
#include <cmath>
#include <string>

namespace platform {

namespace {

locale_t cLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
  return c;
}

}  // namespace

double StrtodC(const char* text, char** end) { return strtod_l(text, end, cLocale()); }

namespace detail {

std::from_chars_result FromCharsByStrtod(const char* first, const char* last, double& value) {
  const char* digits = first < last && *first == '-' ? first + 1 : first;
  // What strtod takes and from_chars does not: leading space, '+', and hexadecimal after "0".
  if (digits == last || *digits == ' ' || (*digits >= '\t' && *digits <= '\r') || *digits == '+')
    return {first, std::errc::invalid_argument};
  std::string text(first, last);
  if (last - digits >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
    text.resize(static_cast<std::size_t>(digits + 1 - first));
  char* end = nullptr;
  const int savedErrno = errno;
  errno = 0;
  const double read = StrtodC(text.c_str(), &end);
  // glibc reports a subnormal result as ERANGE too, which from_chars reads without complaint.
  const bool outOfRange = errno == ERANGE && (std::isinf(read) || read == 0);
  errno = savedErrno;
  if (end == text.c_str()) return {first, std::errc::invalid_argument};
  const char* stop = first + (end - text.c_str());
  if (outOfRange) return {stop, std::errc::result_out_of_range};
  value = read;
  return {stop, std::errc{}};
}

}  // namespace detail

std::from_chars_result FromChars(const char* first, const char* last, double& value) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  return std::from_chars(first, last, value);
#else
  return detail::FromCharsByStrtod(first, last, value);
#endif
}

}  // namespace platform
