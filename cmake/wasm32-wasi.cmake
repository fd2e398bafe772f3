# Cross-builds the programs for WebAssembly (wasm32-wasi) with Debian's
# clang-16 and lld-16 over wasi-libc and libc++-16-dev-wasm32; binaryen's
# wasm-opt lets them wait for input in a browser (see wasm.cmake).
# The tests run them under node through the site's own runner.
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
# CMake 3.25 knows no WASI platform: ours is cmake/Platform/WASI.cmake.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})

find_program(KONZOL_WASM_CXX NAMES clang++-16 PATHS /usr/lib/llvm-16/bin REQUIRED)
set(CMAKE_CXX_COMPILER ${KONZOL_WASM_CXX})
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# wasi-libc lives in /usr/include/wasm32-wasi and /usr/lib/wasm32-wasi,
# which clang finds below this root; the C++ headers it does not find there
# by itself.
set(CMAKE_SYSROOT /usr)
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES /usr/include/wasm32-wasi/c++/v1)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
