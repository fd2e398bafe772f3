# Cross-builds the programs for aarch64 Linux with Debian's
# g++-aarch64-linux-gnu; the tests run them under qemu-user (Debian: qemu-user),
# which takes the target's libraries from its sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

find_program(KONZOL_CROSS_CXX NAMES aarch64-linux-gnu-g++ aarch64-linux-gnu-g++-12 REQUIRED)
set(CMAKE_CXX_COMPILER ${KONZOL_CROSS_CXX})
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(KONZOL_QEMU qemu-aarch64)
if(KONZOL_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KONZOL_QEMU} -L /usr/aarch64-linux-gnu)
endif()
