# Cross-compiles the Linux program for 64-bit ARM (aarch64) with Debian's
# cross compiler against Debian's arm64 packages installed beside the host's
# (multiarch: headers in /usr/include, libraries in /usr/lib/aarch64-linux-gnu).
# Programs built here run on this machine through qemu's user-mode emulator,
# which is how ctest runs the unit tests and how the build draws its bitmaps.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Only the arm64 libraries and their CMake and pkg-config files; the host's
# x86-64 ones (same prefix, other architecture folder) must never be picked.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /usr)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# The dynamic loader and the libraries come from the arm64 packages
# (libc6:arm64 installs /lib/ld-linux-aarch64.so.1), so qemu needs no prefix.
find_program(QUOREL_QEMU_AARCH64 qemu-aarch64)
if(QUOREL_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUOREL_QEMU_AARCH64})
endif()
