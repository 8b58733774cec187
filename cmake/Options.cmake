# Settings a build can change with -D on the cmake command line.

set(VOLSNAP_SERVICE_URL "http://127.0.0.1:8787" CACHE STRING
    "Base address of the service (scheme and host, no trailing slash); the environment variable VOLSNAP_SERVICE_URL overrides it at run time")

set(VOLSNAP_SANITIZE "" CACHE STRING "Build with a sanitizer: empty, 'address' or 'thread'")
set_property(CACHE VOLSNAP_SANITIZE PROPERTY STRINGS "" address thread)

option(VOLSNAP_BUILD_TESTS "Build the tests and benchmarks (Windows builds: the programs that test it under Wine)" OFF)
option(VOLSNAP_WINDOWS_TESTS "Test builds on Linux: cross-build for Windows and run the Windows tests under Wine (scripts/build-windows)" ON)
set(VOLSNAP_WINDOWS_DEPS "" CACHE PATH "Windows builds: the prefix of the cross-built static image libraries (scripts/build-windows)")
option(VOLSNAP_FUZZ "Build the libFuzzer targets with AddressSanitizer and UndefinedBehaviorSanitizer (clang)" OFF)
option(VOLSNAP_WARNINGS_AS_ERRORS "A compiler warning in our own sources fails the build (JUCE's sources only warn)" ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()
