/*
 * Installs a request list as the daemon's configuration file. applyFileConfiguration refuses an
 * empty list, encodes it to the XML document so refusals surface before the disk is touched,
 * requires the system to call itself darwin, and hands the document on. installFileConfiguration
 * needs the real user to be root, prepares the directory with mode 0750 owned by root, replaces
 * lvd.plist in it with mode 0640, and only then runs the reload command. Failures come back as a
 * Reason with detail, which applyFileConfiguration passes to fatal; success exits with status 0.
 */
#include "cli/file_configuration_install.h"

#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli/file_configuration_format.h"
#include "cli/file_replacement.h"
#include "cli/folders.h"
#include "cli/log.h"
#include "value/ascii.h"
#include "value/system_error.h"

// The current environment, handed to the spawned command unchanged.
extern char** environ;

namespace cli {

using value::SystemErrorText;

namespace {

// Runs the command and waits for it; fails unless it exits with status 0.
value::Result<void> runToSuccess(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  // posix_spawn takes non-const char pointers; the strings in command stay alive until the child
  // has been waited for.
  for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  // posix_spawn reports failure through its return value, not errno, and does not search PATH, so
  // the first word must be a path.
  if (int err = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ); err != 0)
    return value::fail(SystemErrorText("fork/exec", command[0], err));
  int status = 0;
  // A signal interrupting the wait is retried rather than taken as a failure.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return value::fail(SystemErrorText("wait", command[0], errno));
  }
  // A command killed by a signal is reported as exit status -1.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return value::fail("exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
  return {};
}

// The name the system gives itself, in lower case: "darwin" on macOS.
std::string systemName() {
  struct utsname system {};
  // If uname fails, the name is "unknown", which then fails the darwin check.
  return value::asciiLower(::uname(&system) == 0 ? system.sysname : "unknown");
}

// Writes the whole file, replacing an existing one only once the new content is complete.
value::Result<void> writeFile(const std::string& path, std::string_view data, mode_t mode) {
  auto file = FileReplacement::open(path, mode);
  if (!file) return std::unexpected(file.error());
  if (auto r = file->write(data); !r) return r;
  return file->commit();
}

}  // namespace

void applyFileConfiguration(const std::vector<api::Request>& requests) {
  if (requests.empty()) fatal(Reason::noRequests);
  auto document = encodeFileConfiguration(requests);
  if (!document) fatal(Reason::encodingRequests, document.error().text());
  // Decided at run time, so that the install's steps are compiled and tested everywhere.
  if (const std::string name = systemName(); name != "darwin") fatal(Reason::macosRequired, name);
  if (auto r = installFileConfiguration(*document); !r) fatal(r.error().reason, r.error().detail);
  std::exit(0);
}

ReasonedResult installFileConfiguration(const std::string& document, const InstallPlaces& places) {
  const auto failed = [](Reason reason, std::string detail) {
    return std::unexpected(ReasonedFailure{reason, std::move(detail)});
  };
  // getpwuid returns null both when no entry exists and on error; clearing errno first tells the
  // two apart.
  errno = 0;
  const struct passwd* user = getpwuid(getuid());
  if (!user) return failed(Reason::user, errno ? std::strerror(errno) : "unknown user");
  const std::string uid = std::to_string(user->pw_uid);
  // Only uid 0 may install; the detail names the user, for example "ann (501)".
  if (uid != "0") return failed(Reason::rootRequired, std::string(user->pw_name) + " (" + uid + ")");
  const std::string& dir = places.directory;
  constexpr Reason file = Reason::fileConfiguration;
  if (auto r = makeDirectories(dir, 0750); !r) return failed(file, r.error().text());
  // Set explicitly so the directory ends at 0750, whatever it had before or the umask left.
  if (::chmod(dir.c_str(), 0750) != 0) return failed(file, SystemErrorText("chmod", dir, errno));
  // The owner becomes root; a gid of -1 leaves the group as it is.
  if (::chown(dir.c_str(), 0, static_cast<gid_t>(-1)) != 0) return failed(file, SystemErrorText("chown", dir, errno));
  if (auto r = writeFile(dir + "/lvd.plist", document, 0640); !r) return failed(file, r.error().text());
  // The reload runs only after the new file has been committed.
  if (auto r = runToSuccess(places.reloadCommand); !r) return failed(file, r.error().text());
  return {};
}

}  // namespace cli
