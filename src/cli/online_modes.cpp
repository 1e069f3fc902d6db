#include "cli/online_modes.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace cli {
namespace {

std::unexpected<value::Error> unavailable(std::string_view reason) {
  return value::fail("online module unavailable: " + std::string(reason));
}

// The module's path: the executable's own file with its name replaced. Symbolic links to the
// executable are resolved, so the module is found beside the real file.
value::Result<std::string> modulePath() {
  std::error_code failed;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return value::fail("cannot find the program's own file: " + failed.message());
  return (self.parent_path() / onlineModuleFile).string();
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
