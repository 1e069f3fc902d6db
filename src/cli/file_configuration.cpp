#include "cli/file_configuration.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/file_replacement.h"
#include "cli/log.h"
#include "cli/standard_streams.h"
#include "plist/plist.h"
#include "platform/huge_pages.h"
#include "value/system_error.h"
#include "value/whole_file.h"

extern char** environ;

namespace cli {

using value::SystemErrorText;

namespace {

std::string_view plistKind(const value::Value& v) {
  if (v.is<std::string>()) return "string";
  if (v.is<std::int64_t>() || v.is<std::uint64_t>() || v.is<value::NativeInt>()) return "integer";
  if (v.is<double>() || v.is<value::Real32>()) return "real";
  if (v.is<bool>()) return "boolean";
  if (v.is<value::DateTime>()) return "date";
  if (v.is<value::Bytes>()) return "data";
  if (v.is<value::Array>()) return "array";
  if (v.is<value::Map>()) return "dict";
  return "null";
}

value::Result<std::string> readInput(const std::string& path) {
  if (path == "-") return value::ReadAll(STDIN_FILENO, "/dev/stdin", value::parameterLimit);
  return value::ReadFile(path, value::parameterLimit);
}

// Creates the directory and its missing ancestors with the given mode.
value::Result<void> makeDirectories(const std::string& dir, mode_t mode) {
  for (std::size_t end = 0; end != std::string::npos;) {
    end = dir.find('/', end + 1);
    std::string prefix = dir.substr(0, end);
    if (prefix.empty()) continue;
    struct stat st {};
    if (::stat(prefix.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return value::fail(SystemErrorText("mkdir", dir, ENOTDIR));
      continue;
    }
    if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) return value::fail(SystemErrorText("mkdir", dir, errno));
  }
  return {};
}

// Writes the whole file, replacing an existing one only once the new content is complete.
value::Result<void> writeFile(const std::string& path, std::string_view data, mode_t mode) {
  auto file = FileReplacement::open(path, mode);
  if (!file) return std::unexpected(file.error());
  if (auto r = file->write(data); !r) return r;
  return file->commit();
}

// Written element by element, the same document as plist::WriteXml of the list of
// {"parameters", "request"} dictionaries, without copying every parameter into one. Whenever
// `out` has grown past `part` bytes, between two requests, it goes to `flush` and is emptied:
// a big list is never held whole.
template <class Flush>
value::Result<void> encodeInParts(const std::vector<api::Request>& requests, std::string& out, std::size_t part,
                                  Flush flush) {
  out += plist::xmlPrologue;
  out += "\t<array>\n";
  for (auto& r : requests) {
    out += "\t\t<dict>\n";
    if (r.Parameters && !r.Parameters->empty()) {
      out += "\t\t\t<key>parameters</key>\n";
      if (auto e = plist::AppendXml(out, *r.Parameters, 3); !e) return e;
    }
    out += "\t\t\t<key>request</key>\n";
    if (auto e = plist::AppendXml(out, r.Request, 3); !e) return e;
    out += "\t\t</dict>\n";
    if (out.size() >= part) {
      flush(std::string_view(out));
      out.clear();
    }
  }
  out += "\t</array>\n";
  out += plist::xmlEpilogue;
  return {};
}

// What encoding would refuse, found before anything is written. A name is a string three
// levels down: nothing there to refuse.
value::Result<void> checkFileConfiguration(const std::vector<api::Request>& requests) {
  for (auto& r : requests) {
    if (r.Parameters && !r.Parameters->empty()) {
      if (auto e = plist::CheckXml(*r.Parameters, 3); !e) return e;
    }
  }
  return {};
}

constexpr std::size_t writtenPart = 1 << 20;

std::string encodeOrDie(const std::vector<api::Request>& requests) {
  auto document = encodeFileConfiguration(requests);
  if (!document) fatal("encoding requests: " + document.error().text());
  return std::move(*document);
}

// Runs the command and waits for it; fails unless it exits with status 0.
value::Result<void> runToSuccess(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (int err = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ); err != 0)
    return value::fail(SystemErrorText("fork/exec", command[0], err));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return value::fail(SystemErrorText("wait", command[0], errno));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return value::fail("exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
  return {};
}

// The name the system gives itself, in lower case: "darwin" on macOS.
std::string systemName() {
  struct utsname system {};
  std::string name = ::uname(&system) == 0 ? system.sysname : "unknown";
  for (auto& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return name;
}

}  // namespace

value::Result<std::vector<api::Request>> decodeFileConfiguration(std::string_view data) {
  auto root = plist::Read(data);
  if (!root) return std::unexpected(root.error());
  auto* list = root->get<value::Array>();
  if (!list) return value::fail("plist: cannot read " + std::string(plistKind(*root)) + " as a request list");
  std::vector<api::Request> requests;
  requests.reserve(list->size());
  // Fields are moved out of the decoded tree: a big list is never held twice.
  for (auto& entry : *list) {
    auto* fields = entry.get<value::Map>();
    if (!fields) return value::fail("plist: cannot read " + std::string(plistKind(entry)) + " as a request");
    api::Request request;
    if (auto it = fields->find("request"); it != fields->end()) {
      auto* name = it->second.get<std::string>();
      if (!name) return value::fail("plist: cannot read " + std::string(plistKind(it->second)) + " as a request name");
      request.Request = std::move(*name);
    }
    if (auto it = fields->find("parameters"); it != fields->end()) {
      auto* parameters = it->second.get<value::Map>();
      if (!parameters)
        return value::fail("plist: cannot read " + std::string(plistKind(it->second)) + " as parameters");
      request.Parameters = std::move(*parameters);
    }
    requests.push_back(std::move(request));
  }
  return requests;
}

value::Result<std::string> encodeFileConfiguration(const std::vector<api::Request>& requests) {
  std::string out;
  auto e = encodeInParts(requests, out, std::string::npos, [](std::string_view) {});
  if (!e) return std::unexpected(e.error());
  return out;
}

std::vector<api::Request> readFileConfiguration(const std::string& path) {
  auto data = readInput(path);
  if (!data) fatal(data.error().text());
  // The decoded values take a few times the bytes they come from; small lists need no help.
  if (data->size() >= (1u << 20)) platform::GrowHeapInHugePages(8 * data->size());
  auto requests = decodeFileConfiguration(*data);
  if (!requests) fatal(requests.error().text());
  return std::move(*requests);
}

void writeFileConfiguration(const std::string& path, const std::vector<api::Request>& requests) {
  if (auto e = checkFileConfiguration(requests); !e) fatal("encoding requests: " + e.error().text());
  std::string out;
  if (path == "-") {
    if (auto e = encodeInParts(requests, out, writtenPart, writeOutput); !e)
      fatal("encoding requests: " + e.error().text());
    out += '\n';
    writeOutput(out);
    if (auto r = finishOutput(); !r) fatal("file configuration: " + r.error().text());
    std::exit(0);
  }
  if (auto slash = path.rfind('/'); slash != std::string::npos && slash > 0) {
    if (auto r = makeDirectories(path.substr(0, slash), 0700); !r) fatal("file configuration: " + r.error().text());
  }
  auto file = FileReplacement::open(path, 0600);
  if (!file) fatal("file configuration: " + file.error().text());
  // A failed write has removed the temporary file already: fatal's immediate exit leaves nothing.
  auto write = [&](std::string_view part) {
    if (auto r = file->write(part); !r) fatal("file configuration: " + r.error().text());
  };
  if (auto e = encodeInParts(requests, out, writtenPart, write); !e) {
    file->abandon();
    fatal("encoding requests: " + e.error().text());
  }
  write(out);
  if (auto r = file->commit(); !r) fatal("file configuration: " + r.error().text());
  std::exit(0);
}

void applyFileConfiguration(const std::vector<api::Request>& requests) {
  if (requests.empty()) fatal("at least one request is required");
  std::string document = encodeOrDie(requests);
  // Decided at run time, so that the install's steps are compiled and tested everywhere.
  if (const std::string name = systemName(); name != "darwin") fatal("macOS (darwin) is required: " + name);
  if (auto r = installFileConfiguration(document); !r) fatal(r.error().text());
  std::exit(0);
}

value::Result<void> installFileConfiguration(const std::string& document, const InstallPlaces& places) {
  errno = 0;
  const struct passwd* user = getpwuid(getuid());
  if (!user) return value::fail(std::string("user: ") + (errno ? std::strerror(errno) : "unknown user"));
  const std::string uid = std::to_string(user->pw_uid);
  if (uid != "0") return value::fail(std::string("user root (0) is required: ") + user->pw_name + " (" + uid + ")");
  const std::string& dir = places.directory;
  auto failed = [](const std::string& why) { return value::fail("file configuration: " + why); };
  if (auto r = makeDirectories(dir, 0750); !r) return failed(r.error().text());
  if (::chmod(dir.c_str(), 0750) != 0) return failed(SystemErrorText("chmod", dir, errno));
  if (::chown(dir.c_str(), 0, static_cast<gid_t>(-1)) != 0) return failed(SystemErrorText("chown", dir, errno));
  if (auto r = writeFile(dir + "/lvd.plist", document, 0640); !r) return failed(r.error().text());
  if (auto r = runToSuccess(places.reloadCommand); !r) return failed(r.error().text());
  return {};
}

}  // namespace cli
