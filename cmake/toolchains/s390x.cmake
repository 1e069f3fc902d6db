# Debian's s390x (s390x-linux-gnu): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/s390x.cmake
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(LV_CROSS_ARCH s390x)
set(LV_CROSS_TRIPLET s390x-linux-gnu)
set(LV_CROSS_EMULATOR qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
