# The shared part of the toolchain files beside it: Debian's cross g++ for
# the triple TALLADOR_CROSS_TRIPLE, the target's libraries under
# /usr/<triple>, and its programs run through qemu-user with that folder as
# their root (the build's test discovery and tools/tasks/cross alike).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TALLADOR_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TALLADOR_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${TALLADOR_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${CMAKE_SYSTEM_PROCESSOR} -L /usr/${TALLADOR_CROSS_TRIPLE})
