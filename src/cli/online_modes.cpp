#include "cli/online_modes.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace cli {
namespace {

std::unexpected<value::Error> unavailable(std::string_view reason) {
  return value::fail("online module unavailable: " + std::string(reason));
}

// The module's path: the executable's own file with its name replaced. Symbolic links to the
// executable are resolved, so the module is found beside the real file.
value::Result<std::string> modulePath() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self);
  if (n <= 0 || static_cast<std::size_t>(n) == sizeof self)
    return value::fail(std::string("cannot find the program's own file: ") +
                       (n < 0 ? std::strerror(errno) : "unusable name"));
  const std::string_view path(self, static_cast<std::size_t>(n));
  return std::string(path.substr(0, path.rfind('/') + 1)) + onlineModuleFile;
}

}  // namespace

value::Result<const OnlineModes*> loadOnlineModes() {
  auto path = modulePath();
  if (!path) return unavailable(path.error().text());
  // RTLD_NOW: a module that does not fit this executable fails here, with the missing name,
  // and not halfway through a mode.
  void* module = ::dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
  const void* modes = module ? ::dlsym(module, onlineModesSymbol) : nullptr;
  if (modes == nullptr) {
    const char* why = ::dlerror();
    return unavailable(why ? why : *path + ": cannot load");
  }
  return static_cast<const OnlineModes*>(modes);
}

}  // namespace cli
