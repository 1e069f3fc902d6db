#pragma once
// Files are read whole: one reader for every file and stream the tool takes in. Each kind of
// input has a size limit far above any real one, so that an endless source (/dev/zero, a server
// that never stops sending) ends as a clear error instead of taking all memory.
#include <cstddef>
#include <string>
#include <string_view>

#include "value/error.h"

namespace value {

inline constexpr std::size_t parameterLimit = std::size_t{1} << 30;   // a parameter's content, a file configuration
inline constexpr std::size_t credentialLimit = std::size_t{16} << 20; // a netrc file, a certificate, a key
inline constexpr std::size_t sunTriggerLimit = std::size_t{1} << 20;  // the sun-trigger input

// "read NAME: larger than the limit of 16 MiB": what an input over its limit reports.
Error TooLarge(std::string_view name, std::size_t limit);

// Everything until the end of `fd`, at most `limit` bytes; a failure reads
// "read NAME: <system text>", or the TooLarge text.
Result<std::string> ReadAll(int fd, std::string_view name, std::size_t limit);

// The whole file, at most `limit` bytes; failures read "open PATH: <system text>",
// "read PATH: <system text>" or the TooLarge text.
Result<std::string> ReadFile(const std::string& path, std::size_t limit);

}  // namespace value
