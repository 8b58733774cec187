set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# ccache makes rebuilds of JUCE's modules nearly free across build folders.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

if(VOLSNAP_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(VOLSNAP_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT VOLSNAP_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VOLSNAP_SANITIZE must be empty, 'address' or 'thread'")
endif()

# Everything is instrumented for libFuzzer's coverage; only the fuzz targets link its main.
# An undefined-behaviour report stops the run, so that it counts as a finding.
if(VOLSNAP_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT VOLSNAP_SANITIZE STREQUAL "")
    message(FATAL_ERROR "VOLSNAP_FUZZ needs clang and no other VOLSNAP_SANITIZE")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Warnings for our own targets (JUCE's own sources keep their flags).
add_library(volsnap_warnings INTERFACE)
target_compile_options(volsnap_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)
