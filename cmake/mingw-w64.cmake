# Toolchain file: cross-compiles for 64-bit Windows with Debian's mingw-w64 compilers
# (package g++-mingw-w64-x86-64). The POSIX thread model is chosen so the standard
# thread and mutex types are available. Use:
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NW_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NW_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NW_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${NW_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${NW_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
