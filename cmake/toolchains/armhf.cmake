# Debian's armhf (arm-linux-gnueabihf): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/armhf.cmake
set(CMAKE_SYSTEM_PROCESSOR arm)
set(LV_CROSS_ARCH armhf)
set(LV_CROSS_TRIPLET arm-linux-gnueabihf)
set(LV_CROSS_EMULATOR qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
