# Cross-building for another Debian architecture with Debian's cross compiler (g++-12-<triplet>)
# and the target's libraries installed beside the native ones (multiarch: /usr/lib/<triplet>),
# so the system itself is the sysroot. Included by the per-architecture files, which set
# LV_CROSS_TRIPLET and LV_CROSS_EMULATOR. The target's programs (test discovery, docgen, the
# tests) run under qemu user-mode emulation; scripts/bootstrap installs all of it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${LV_CROSS_TRIPLET}-gcc-12)
set(CMAKE_CXX_COMPILER ${LV_CROSS_TRIPLET}-g++-12)
set(CMAKE_LIBRARY_ARCHITECTURE ${LV_CROSS_TRIPLET})
set(CMAKE_CROSSCOMPILING_EMULATOR ${LV_CROSS_EMULATOR})

# Libraries and packages of the target only: the native ones in /usr/lib/<host triplet> are not on
# the target's search paths, but /usr/lib/cmake and /usr/share would still offer native files.
# The tools found (Python, gzip) are the build machine's.
# simdjson's development files cannot be installed for two architectures at once (no Multi-Arch
# field): scripts/bootstrap unpacks the target's copy under /opt/lvctl-cross/<architecture>.
set(CMAKE_FIND_ROOT_PATH / /opt/lvctl-cross/${LV_CROSS_ARCH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config (FindOpenSSL asks it first) reads the target's .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${LV_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
