# The Volsnap plug-in: one target, built as VST3, as LV2 and as a Standalone application.
# The target itself is the static library of shared code that tests link against.

# No LV2 for Windows: JUCE's helper writes the LV2 description by loading the built
# plug-in, which a cross build cannot run.
if(WIN32)
  set(VOLSNAP_FORMATS VST3 Standalone)
else()
  set(VOLSNAP_FORMATS VST3 LV2 Standalone)
endif()

juce_add_plugin(Volsnap
  PRODUCT_NAME "Volsnap"
  COMPANY_NAME "Orlantech"
  COMPANY_WEBSITE "https://www.orlantech.com"
  COMPANY_EMAIL "support@orlantech.com"
  BUNDLE_ID "com.orlantech.volsnap"
  VERSION ${PROJECT_VERSION}
  PLUGIN_MANUFACTURER_CODE Orlt
  PLUGIN_CODE Vlsp
  FORMATS ${VOLSNAP_FORMATS}
  LV2URI "https://www.orlantech.com/plugins/volsnap"
  IS_SYNTH FALSE
  NEEDS_MIDI_INPUT FALSE
  NEEDS_MIDI_OUTPUT FALSE
  IS_MIDI_EFFECT FALSE
  EDITOR_WANTS_KEYBOARD_FOCUS TRUE
  VST3_CATEGORIES Fx Tools
  NEEDS_CURL TRUE
  NEEDS_WEB_BROWSER FALSE
  COPY_PLUGIN_AFTER_BUILD FALSE)

file(GLOB VOLSNAP_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/plugin/*.cpp
  ${CMAKE_SOURCE_DIR}/net/*.cpp
  ${CMAKE_SOURCE_DIR}/sync/*.cpp
  ${CMAKE_SOURCE_DIR}/model/*.cpp
  ${CMAKE_SOURCE_DIR}/ui/*.cpp
  ${CMAKE_SOURCE_DIR}/ui/look/*.cpp)
target_sources(Volsnap PRIVATE ${VOLSNAP_SOURCES})
target_include_directories(Volsnap PUBLIC ${CMAKE_SOURCE_DIR})

# HTTP goes through curl on Linux; on Windows JUCE uses WinINet, the system's own.
if(WIN32)
  set(VOLSNAP_USE_CURL 0)
else()
  set(VOLSNAP_USE_CURL 1)
endif()

# Debian's JUCE puts the plug-in's name in place of the LV2 URI wherever its settings check is
# read before the URI JUCE generates (the LV2 wrapper among them), which is no URI at all.
get_target_property(VOLSNAP_LV2_URI Volsnap JUCE_LV2URI)

target_compile_definitions(Volsnap PUBLIC
  JucePlugin_LV2URI="${VOLSNAP_LV2_URI}"
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=${VOLSNAP_USE_CURL}
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=0
  JUCE_VST3_CAN_REPLACE_VST2=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  VOLSNAP_DEFAULT_SERVICE_URL="${VOLSNAP_SERVICE_URL}")

# A test build's plug-in also trusts the certificate authority the tests make (named by
# VOLSNAP_EXTRA_CA_FILE); a build for users trusts the system's authorities alone.
# Defined for the one file that reads it, so a test build's other files share ccache's
# entries with a user build's.
if(VOLSNAP_BUILD_TESTS)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/net/HttpClient.cpp PROPERTIES
    COMPILE_DEFINITIONS VOLSNAP_TRUSTS_EXTRA_AUTHORITY=1)
endif()

# The picture decoders use the image libraries directly (JUCE's own readers are not safe
# with hostile files).
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)

# The plug-in's HTTP client is written on libcurl, the same code on every platform: Debian's
# libcurl on Linux, on Windows the static one scripts/build-windows cross-builds, which
# cmake/WindowsLibraries.cmake gives the same target name.
if(NOT WIN32)
  find_package(CURL REQUIRED)
endif()

target_link_libraries(Volsnap
  PRIVATE
    juce::juce_audio_utils
    juce::juce_audio_processors
    juce::juce_gui_extra
    volsnap_warnings
  PUBLIC
    PNG::PNG
    JPEG::JPEG
    GIF::GIF
    CURL::libcurl
    nlohmann_json::nlohmann_json
    juce::juce_recommended_config_flags)

# The login token goes into the platform's secret store: the Secret Service through Debian's
# libsecret on Linux, DPAPI (crypt32) on Windows.
if(WIN32)
  target_link_libraries(Volsnap PRIVATE crypt32)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VOLSNAP_LIBSECRET REQUIRED libsecret-1)
  target_link_libraries(Volsnap PRIVATE ${VOLSNAP_LIBSECRET_LINK_LIBRARIES})
  # Its headers (and GLib's) only for the one file that uses them, so that the other files
  # compile as they did before and share ccache's entries.
  # As system headers: warnings in GLib's headers are not ours.
  set(VOLSNAP_LIBSECRET_INCLUDE_OPTIONS ${VOLSNAP_LIBSECRET_INCLUDE_DIRS})
  list(TRANSFORM VOLSNAP_LIBSECRET_INCLUDE_OPTIONS PREPEND "-isystem")
  set_source_files_properties(${CMAKE_SOURCE_DIR}/model/TokenStoreLinux.cpp PROPERTIES
    COMPILE_OPTIONS "${VOLSNAP_LIBSECRET_INCLUDE_OPTIONS}")
endif()

# A program beside the plug-in that runs its own code (tests, tools, benchmarks): the
# plug-in's headers and definitions, its shared code, and the test helpers' folder.
function(volsnap_use_plugin_code target)
  target_include_directories(${target} PRIVATE
    ${PROJECT_SOURCE_DIR}/tests
    $<TARGET_PROPERTY:Volsnap,INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Volsnap,COMPILE_DEFINITIONS>)
  target_link_libraries(${target} PRIVATE Volsnap volsnap_warnings)

  if(NOT WIN32)
    target_link_libraries(${target} PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
  endif()
endfunction()

# Where the built bundles land, for the host checks and the install step.
set(VOLSNAP_VST3_BUNDLE
  "$<TARGET_GENEX_EVAL:Volsnap_VST3,$<TARGET_PROPERTY:Volsnap_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")

if(NOT WIN32)
  set(VOLSNAP_LV2_BUNDLE
    "$<TARGET_GENEX_EVAL:Volsnap_LV2,$<TARGET_PROPERTY:Volsnap_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>")

  # JUCE's helper writes the LV2 bundle's description after the link; this step, run after
  # it, makes the description hold to the LV2 specifications.
  add_custom_command(TARGET Volsnap_LV2 POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DBUNDLE=${VOLSNAP_LV2_BUNDLE} -DURI=${VOLSNAP_LV2_URI}
            -P ${CMAKE_SOURCE_DIR}/cmake/Lv2Description.cmake
    VERBATIM)
endif()

# The button icons, compiled in as binary resources.
include(cmake/Icons.cmake)
