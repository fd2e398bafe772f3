# Cross-builds the programs for 64-bit Windows with mingw-w64 (Debian:
# g++-mingw-w64-x86-64-posix). Tests then run the .exe files under wine
# (Debian: wine64), where it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

find_program(KONZOL_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++ REQUIRED)
set(CMAKE_CXX_COMPILER ${KONZOL_MINGW_CXX})
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(KONZOL_WINE NAMES wine wine64)
if(KONZOL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KONZOL_WINE})
endif()
# The tests keep wine's server up while they run; Debian keeps it off PATH.
find_program(KONZOL_WINESERVER NAMES wineserver wineserver64 PATHS /usr/lib/wine /usr/lib/wine64)
