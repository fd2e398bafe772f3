# Cross-builds the programs for s390x Linux with Debian's
# g++-s390x-linux-gnu; the tests run them under qemu-user (Debian: qemu-user),
# which takes the target's libraries from its sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

find_program(KONZOL_CROSS_CXX NAMES s390x-linux-gnu-g++ s390x-linux-gnu-g++-12 REQUIRED)
set(CMAKE_CXX_COMPILER ${KONZOL_CROSS_CXX})
set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(KONZOL_QEMU qemu-s390x)
if(KONZOL_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KONZOL_QEMU} -L /usr/s390x-linux-gnu)
endif()
