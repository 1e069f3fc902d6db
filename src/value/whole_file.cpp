#include "value/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "value/format.h"

namespace value {

namespace {

std::unexpected<Error> systemFailure(std::string_view op, std::string_view name, int err) {
  std::string text(op);
  text += ' ';
  text += name;
  text += ": ";
  text += std::strerror(err);
  return fail(std::move(text));
}

}  // namespace

Result<std::string> ReadAll(int fd, std::string_view name) {
  std::string data;
  struct stat st {};
  // A regular file's size is only a hint: memory still follows the bytes that arrive.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) data.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return data;
    if (n < 0) {
      if (errno == EINTR) continue;
      return systemFailure("read", name, errno);
    }
    data.append(buffer, static_cast<std::size_t>(n));
  }
}

Result<std::string> ReadFile(const std::string& path) {
  // The system would read a shorter path than the one given.
  if (path.find('\0') != std::string::npos) return fail("open " + quote(path) + ": invalid path");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return systemFailure("open", path, errno);
  auto data = ReadAll(fd, path);
  ::close(fd);
  return data;
}

}  // namespace value
