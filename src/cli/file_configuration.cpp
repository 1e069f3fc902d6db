#include "cli/file_configuration.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "cli/file_configuration_format.h"
#include "cli/file_replacement.h"
#include "cli/folders.h"
#include "cli/log.h"
#include "cli/standard_streams.h"
#include "platform/huge_pages.h"
#include "value/system_error.h"
#include "value/whole_file.h"

namespace cli {

namespace {

// Big lists are written a part at a time, never held whole.
constexpr std::size_t writtenPart = 1 << 20;

// Encodes the list, handing each part to `put`; the tail too.
template <class Put>
void encodeInto(const std::vector<api::Request>& requests, Put put) {
  std::string out;
  if (auto e = encodeFileConfigurationInParts(requests, out, writtenPart, put); !e)
    fatal(Reason::encodingRequests, e.error().text());
  put(out);
}

// "-": the document and a line feed, through standard output's buffer like every result.
[[noreturn]] void writeToStandardOutput(const std::vector<api::Request>& requests, std::string_view end) {
  encodeInto(requests, writeOutput);
  writeOutput(end);
  if (auto r = finishOutput(); !r) fatal(Reason::fileConfiguration, r.error().text());
  std::exit(0);
}

// A descriptor the caller opened (2>>log.txt, 3>&1): written where it stands, so that one
// opened for appending appends.
[[noreturn]] void writeToDescriptor(int fd, const std::string& path, const std::vector<api::Request>& requests) {
  encodeInto(requests, [&](std::string_view part) {
    while (!part.empty()) {
      const ssize_t n = ::write(fd, part.data(), part.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fatal(Reason::fileConfiguration, value::SystemErrorText("write", path, errno));
      part.remove_prefix(static_cast<std::size_t>(n));
    }
  });
  std::exit(0);
}

[[noreturn]] void writeToFile(const std::string& path, const std::vector<api::Request>& requests) {
  if (auto slash = path.rfind('/'); slash != std::string::npos && slash > 0) {
    if (auto r = makeDirectories(path.substr(0, slash), 0700); !r) fatal(Reason::fileConfiguration, r.error().text());
  }
  auto file = FileReplacement::open(path, 0600);
  if (!file) fatal(Reason::fileConfiguration, file.error().text());
  // A failed write has removed the temporary file already: fatal's immediate exit leaves nothing.
  encodeInto(requests, [&](std::string_view part) {
    if (auto r = file->write(part); !r) fatal(Reason::fileConfiguration, r.error().text());
  });
  if (auto r = file->commit(); !r) fatal(Reason::fileConfiguration, r.error().text());
  std::exit(0);
}

}  // namespace

std::vector<api::Request> readFileConfiguration(const std::string& path) {
  auto data = path == "-" ? value::ReadAll(STDIN_FILENO, "/dev/stdin", value::parameterLimit)
                          : value::ReadFile(path, value::parameterLimit);
  if (!data) fatal(Reason::unreadableFileConfiguration, data.error().text());
  // The decoded values take a few times the bytes they come from; small lists need no help.
  if (data->size() >= (1u << 20)) platform::GrowHeapInHugePages(8 * data->size());
  auto requests = decodeFileConfiguration(*data);
  if (!requests) fatal(Reason::unreadableFileConfiguration, requests.error().text());
  return std::move(*requests);
}

void writeFileConfiguration(const std::string& path, const std::vector<api::Request>& requests) {
  if (auto e = checkFileConfiguration(requests); !e) fatal(Reason::encodingRequests, e.error().text());
  if (path == "-") writeToStandardOutput(requests, "\n");
  // Named as a file, a descriptor keeps the document as it was written to the file: no line feed.
  if (const int fd = descriptorNamedBy(path); fd == STDOUT_FILENO) writeToStandardOutput(requests, "");
  else if (fd >= 0) writeToDescriptor(fd, path, requests);
  writeToFile(path, requests);
}

}  // namespace cli
