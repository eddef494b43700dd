# Builds for IBM Z (64-bit, big-endian) with Debian's cross g++, run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TALLADOR_CROSS_TRIPLE s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
