#include "value/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "value/format.h"
#include "platform/huge_pages.h"
#include "value/system_error.h"

namespace value {

namespace {

// 1 GiB, 16 MiB or, for limits that are no whole number of either, bytes.
std::string sizeText(std::size_t bytes) {
  constexpr std::size_t mebibyte = std::size_t{1} << 20, gibibyte = std::size_t{1} << 30;
  if (bytes != 0 && bytes % gibibyte == 0) return std::to_string(bytes / gibibyte) + " GiB";
  if (bytes != 0 && bytes % mebibyte == 0) return std::to_string(bytes / mebibyte) + " MiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace

Error TooLarge(std::string_view name, std::size_t limit) {
  return Error("read " + std::string(name) + ": larger than the limit of " + sizeText(limit));
}

Result<std::string> ReadAll(int fd, std::string_view name, std::size_t limit) {
  std::string data;
  struct stat st {};
  // A regular file's size is only a hint: memory still follows the bytes that arrive, and the
  // limit is checked against those.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    // Compared in 64 bits: a 32-bit size_t would take a 5 GiB file for 1 GiB.
    if (static_cast<std::uint64_t>(st.st_size) > std::uint64_t{limit}) return fail(TooLarge(name, limit));
    data.reserve(static_cast<std::size_t>(st.st_size));
    platform::AdviseHugePages(data.data(), data.capacity());
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return data;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(SystemErrorText("read", name, errno));
    }
    if (static_cast<std::size_t>(n) > limit - data.size()) return fail(TooLarge(name, limit));
    data.append(buffer, static_cast<std::size_t>(n));
  }
}

Result<std::string> ReadFile(const std::string& path, std::size_t limit) {
  // The system would read a shorter path than the one given.
  if (path.find('\0') != std::string::npos) return fail("open " + quote(path) + ": invalid path");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(SystemErrorText("open", path, errno));
  auto data = ReadAll(fd, path, limit);
  ::close(fd);
  return data;
}

}  // namespace value
