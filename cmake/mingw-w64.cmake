# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (POSIX threads
# flavour): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake. Everything is
# linked statically, so the programs need no DLL beside them. Tests and other
# built programs run under wine in a wine prefix of the build's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ASC_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ASC_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ASC_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ASC_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ASC_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix
    ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
