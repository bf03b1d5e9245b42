# Cross-builds the Windows executable with Debian's mingw-w64 toolchain, statically linked so
# that the one .exe runs with nothing else installed; programs built here run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Built programs (the tests, and the test lister at build time) run under wine, in a prefix
# of their own inside the build tree, with the Japanese locale so the ANSI code page is 932.
if(EXISTS /usr/lib/wine/wine64)
  set(TARVOLIX_WINE /usr/lib/wine/wine64)
  set(TARVOLIX_WINESERVER /usr/lib/wine/wineserver)
else()
  set(TARVOLIX_WINE wine64)
  set(TARVOLIX_WINESERVER wineserver)
endif()
set(TARVOLIX_WINE_ENVIRONMENT
    env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all LC_ALL=ja_JP.UTF-8)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TARVOLIX_WINE_ENVIRONMENT} ${TARVOLIX_WINE})
