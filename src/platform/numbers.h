#pragma once
// Reals read the same whatever locale the process runs in, with whichever standard library.
#include <charconv>

namespace platform {

// strtod(3)'s grammar (leading space, sign, hexadecimal, "inf", "nan") in the C locale.
double StrtodC(const char* text, char** end);

// std::from_chars for a double (general format), also where the standard library has only its
// integer forms (libc++ before 20).
std::from_chars_result FromChars(const char* first, const char* last, double& value);

namespace detail {
// The fallback of FromChars: StrtodC held to from_chars' grammar (no leading space or '+', no
// hexadecimal), with ERANGE as result_out_of_range and `value` then left alone. Named so that a
// test compares it with the standard library's where that has one.
std::from_chars_result FromCharsByStrtod(const char* first, const char* last, double& value);
}  // namespace detail

}  // namespace platform
