#pragma once
// The names dlopen takes on each system.
#include <string>
#include <string_view>

namespace platform {

// A system library by its name and major version: "libcurl.so.4" on ELF systems,
// "libcurl.4.dylib" on macOS.
inline std::string SharedLibraryFile(std::string_view name, int major) {
#ifdef __APPLE__
  return "lib" + std::string(name) + "." + std::to_string(major) + ".dylib";
#else
  return "lib" + std::string(name) + ".so." + std::to_string(major);
#endif
}

}  // namespace platform
