# Debian's arm64 (aarch64-linux-gnu): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm64.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(LV_CROSS_ARCH arm64)
set(LV_CROSS_TRIPLET aarch64-linux-gnu)
set(LV_CROSS_EMULATOR qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
