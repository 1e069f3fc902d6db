#include "cli/online_modes.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "cli/build_settings.h"

namespace cli {
namespace {

std::unexpected<value::Error> unavailable(std::string_view reason) {
  return value::fail("online module unavailable: " + std::string(reason));
}

// The module's path, found from the executable's real file (symbolic links to it resolved), so
// an installed tree works wherever it is moved: in the private library folder of an installed
// tree when that folder exists, else beside the executable, as in the build tree.
value::Result<std::string> modulePath() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self);
  if (n <= 0 || static_cast<std::size_t>(n) == sizeof self)
    return value::fail(std::string("cannot find the program's own file: ") +
                       (n < 0 ? std::strerror(errno) : "unusable name"));
  const std::string_view path(self, static_cast<std::size_t>(n));
  const std::string folder(path.substr(0, path.rfind('/') + 1));
  char installed[PATH_MAX];
  if (::realpath((folder + LV_MODULE_FOLDER_FROM_PROGRAM).c_str(), installed) != nullptr)
    return std::string(installed) + "/" + onlineModuleFile;
  return folder + onlineModuleFile;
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
