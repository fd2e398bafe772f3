# Cross-builds the programs for Linux on another processor with Debian's
# g++-<triple> (KONZOL_TRIPLE, set by the toolchain file that includes this
# one); the tests run them under qemu-user (Debian: qemu-user), which takes
# the target's libraries from its sysroot.
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${KONZOL_TRIPLE}")

find_program(KONZOL_CROSS_CXX NAMES ${KONZOL_TRIPLE}-g++ REQUIRED)
set(CMAKE_CXX_COMPILER ${KONZOL_CROSS_CXX})
set(CMAKE_FIND_ROOT_PATH /usr/${KONZOL_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(KONZOL_QEMU qemu-${CMAKE_SYSTEM_PROCESSOR})
if(KONZOL_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KONZOL_QEMU} -L /usr/${KONZOL_TRIPLE})
endif()
