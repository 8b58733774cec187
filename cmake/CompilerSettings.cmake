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

# Warnings for our own targets (JUCE's module sources compiled into them get them too, but
# only warn: see below).
add_library(volsnap_warnings INTERFACE)
target_compile_options(volsnap_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)

# A warning in our own sources fails the build, so that none creeps in unnoticed. JUCE's module
# sources are compiled into the same targets but are not ours to change, and neither are files
# generated into the build folder: those only warn. This runs once the whole project is read,
# so it reaches every target, whichever folder defines it.
function(volsnap_fail_on_warnings_in_our_sources)
  set(directories ${CMAKE_SOURCE_DIR})
  while(directories)
    list(POP_FRONT directories directory)
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    list(APPEND directories ${subdirectories})
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
        continue()
      endif()
      get_target_property(sources ${target} SOURCES)
      get_target_property(target_folder ${target} SOURCE_DIR)
      foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(c|cc|cpp|mm)$")
          continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${target_folder} NORMALIZE OUTPUT_VARIABLE path)
        cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${path} NORMALIZE ours)
        cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${path} NORMALIZE generated)
        get_property(options SOURCE ${path} TARGET_DIRECTORY ${target} PROPERTY COMPILE_OPTIONS)
        if(ours AND NOT generated AND NOT "-Werror" IN_LIST options)
          set_property(SOURCE ${path} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -Werror)
        endif()
      endforeach()
    endforeach()
  endwhile()
endfunction()

if(VOLSNAP_WARNINGS_AS_ERRORS)
  cmake_language(DEFER CALL volsnap_fail_on_warnings_in_our_sources)
endif()
