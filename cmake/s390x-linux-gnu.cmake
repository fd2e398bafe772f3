# s390x Linux, big-endian: see linux-cross.cmake.
set(KONZOL_TRIPLE s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
