# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (scripts/build-windows).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/WindowsToolchain.cmake -DVOLSNAP_WINDOWS_DEPS=<prefix> ...
# VOLSNAP_WINDOWS_DEPS is the prefix of the static image libraries built for Windows.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VOLSNAP_MINGW_TRIPLE x86_64-w64-mingw32)

# The -posix compilers: std::thread and std::mutex need the POSIX thread model, which the
# -win32 variant lacks.
set(CMAKE_C_COMPILER ${VOLSNAP_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VOLSNAP_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VOLSNAP_MINGW_TRIPLE}-windres)

# Libraries and headers only from MinGW's own prefix and our cross-built ones, never the
# Linux ones; programs (juceaide, the build tools) from the Linux machine.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VOLSNAP_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${VOLSNAP_MINGW_TRIPLE} ${VOLSNAP_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything static, so the plug-in and the programs need no DLL but Windows' own.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
endforeach()
