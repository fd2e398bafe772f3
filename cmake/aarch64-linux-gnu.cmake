# 64-bit ARM Linux: see linux-cross.cmake.
set(KONZOL_TRIPLE aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
