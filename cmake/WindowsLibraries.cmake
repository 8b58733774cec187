# What Debian's JUCE leaves to the system on Windows: it builds without its bundled zlib,
# libpng and libjpeg, so a Windows build links them statically: zlib from MinGW's own
# libz-mingw-w64-dev, libpng, libjpeg-turbo (and giflib, for our own decoders) cross-built by
# scripts/build-windows into VOLSNAP_WINDOWS_DEPS, where CMake's find modules find them too.
# Linked to JUCE's modules themselves, so that every program built on them (the plug-in, the
# test host, the tests) gets them. libcurl, for the plug-in's own HTTP client, is cross-built
# into the same folder (below).

foreach(library libpng16.a libjpeg.a libgif.a libnghttp2.a libcurl.a)
  if(NOT VOLSNAP_WINDOWS_DEPS OR NOT EXISTS "${VOLSNAP_WINDOWS_DEPS}/lib/${library}")
    message(FATAL_ERROR
      "A Windows build needs the cross-built image libraries and libcurl (${library} is missing): "
      "run scripts/build-windows, which builds them into build/windows-deps and passes "
      "-DVOLSNAP_WINDOWS_DEPS=<that folder>/prefix.")
  endif()
endforeach()

# The static library by its file name: a plain -lz would take zlib1.dll's import library,
# and the plug-in would need that DLL beside it. CMake's FindZLIB (asked by FindPNG) is
# given the same.
find_library(VOLSNAP_MINGW_ZLIB NAMES libz.a REQUIRED)
set(ZLIB_LIBRARY "${VOLSNAP_MINGW_ZLIB}" CACHE FILEPATH "MinGW's static zlib" FORCE)

add_library(volsnap_windows_image_libraries INTERFACE)
target_include_directories(volsnap_windows_image_libraries INTERFACE "${VOLSNAP_WINDOWS_DEPS}/include")
target_link_libraries(volsnap_windows_image_libraries INTERFACE
  "${VOLSNAP_WINDOWS_DEPS}/lib/libpng16.a"
  "${VOLSNAP_WINDOWS_DEPS}/lib/libjpeg.a"
  "${VOLSNAP_MINGW_ZLIB}")

target_link_libraries(juce_core INTERFACE volsnap_windows_image_libraries)
target_link_libraries(juce_graphics INTERFACE volsnap_windows_image_libraries)

# libcurl under the name CMake's FindCURL gives Debian's on Linux, so that the plug-in links
# CURL::libcurl on both. Static, on Schannel (Windows' own TLS), with nghttp2 for HTTP/2 and
# MinGW's zlib. It needs Winsock (ws2_32), the certificate store (crypt32) and Windows'
# random numbers (bcrypt, advapi32); secur32 and iphlpapi it loads itself at run time.
add_library(CURL::libcurl STATIC IMPORTED GLOBAL)
set_target_properties(CURL::libcurl PROPERTIES
  IMPORTED_LOCATION "${VOLSNAP_WINDOWS_DEPS}/lib/libcurl.a"
  INTERFACE_INCLUDE_DIRECTORIES "${VOLSNAP_WINDOWS_DEPS}/include"
  # Without it curl.h declares every function as imported from a DLL.
  INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
  INTERFACE_LINK_LIBRARIES "${VOLSNAP_WINDOWS_DEPS}/lib/libnghttp2.a;${VOLSNAP_MINGW_ZLIB};ws2_32;crypt32;bcrypt;advapi32")

# nlohmann's headers lie among the Linux system headers, which must never be searched before
# MinGW's own: the Windows build sees their folder alone, through a link.
get_target_property(VOLSNAP_JSON_INCLUDE nlohmann_json::nlohmann_json INTERFACE_INCLUDE_DIRECTORIES)
list(GET VOLSNAP_JSON_INCLUDE 0 VOLSNAP_JSON_INCLUDE)
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/nlohmann_json")
file(REMOVE "${CMAKE_BINARY_DIR}/nlohmann_json/nlohmann")
file(CREATE_LINK "${VOLSNAP_JSON_INCLUDE}/nlohmann" "${CMAKE_BINARY_DIR}/nlohmann_json/nlohmann" SYMBOLIC)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_BINARY_DIR}/nlohmann_json")
