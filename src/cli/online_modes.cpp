#include "cli/online_modes.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <string_view>

#include "cli/build_settings.h"
#include "platform/executable_path.h"

#if LV_ONLINE_MODULE
namespace cli {
namespace {

// The module's path, found from the executable's real file (symbolic links to it resolved), so
// an installed tree works wherever it is moved: in the private library folder of an installed
// tree when that folder exists, else beside the executable, as in the build tree.
value::Result<std::string> modulePath() {
  const platform::ExecutablePath self = platform::FindExecutablePath();
  if (!self.error.empty()) return value::fail("cannot find the program's own file: " + self.error);
  const std::string_view path = self.path;
  const std::string folder(path.substr(0, path.rfind('/') + 1));
  char installed[PATH_MAX];
  if (::realpath((folder + LV_MODULE_FOLDER_FROM_PROGRAM).c_str(), installed) != nullptr)
    return std::string(installed) + "/" + onlineModuleFile;
  return folder + onlineModuleFile;
}

}  // namespace

value::Result<const OnlineModes*> loadOnlineModes() {
  auto path = modulePath();
  if (!path) return value::fail(path.error().text());
  // RTLD_NOW: a module that does not fit this executable fails here, with the missing name,
  // and not halfway through a mode.
  void* module = ::dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
  const void* modes = module ? ::dlsym(module, onlineModesSymbol) : nullptr;
  if (modes == nullptr) {
    const char* why = ::dlerror();
    return value::fail(why ? why : *path + ": cannot load");
  }
  return static_cast<const OnlineModes*>(modes);
}

}  // namespace cli

#else
// The single executable: the modes are linked in (src/online/module.cpp).
extern "C" const cli::OnlineModes lvctl_online_modes;

namespace cli {

value::Result<const OnlineModes*> loadOnlineModes() { return &lvctl_online_modes; }

}  // namespace cli
#endif
