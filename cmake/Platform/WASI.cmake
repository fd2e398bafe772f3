# WebAssembly modules for a WASI host: a program is one statically linked
# .wasm file. Everything else is as CMake's generic system has it.
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
