# The button icons: Bootstrap Icons from node_modules (installed by `npm ci`, see scripts/setup),
# copied under the names that resources/icons/icons.txt gives them and compiled into the
# plug-in as binary resources (namespace BinaryData, header BinaryData.h).

set(VOLSNAP_ICON_SOURCE_DIR "${CMAKE_SOURCE_DIR}/node_modules/bootstrap-icons/icons")
set(VOLSNAP_ICON_TABLE "${CMAKE_SOURCE_DIR}/resources/icons/icons.txt")
set(VOLSNAP_ICON_BUILD_DIR "${CMAKE_BINARY_DIR}/icons")

if(NOT IS_DIRECTORY "${VOLSNAP_ICON_SOURCE_DIR}")
  message(FATAL_ERROR
    "The icon set is missing: ${VOLSNAP_ICON_SOURCE_DIR} does not exist.\n"
    "Install it with `npm ci` in ${CMAKE_SOURCE_DIR} (scripts/setup does this).")
endif()

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VOLSNAP_ICON_TABLE}")
file(STRINGS "${VOLSNAP_ICON_TABLE}" icon_table_lines REGEX "^[^#]")

set(VOLSNAP_ICON_FILES)
foreach(line IN LISTS icon_table_lines)
  string(REGEX MATCH "^([^ \t]+)[ \t]+([^ \t]+)[ \t]*$" matched "${line}")
  if(NOT matched)
    message(FATAL_ERROR "resources/icons/icons.txt: cannot read the line \"${line}\"")
  endif()
  set(icon_source "${VOLSNAP_ICON_SOURCE_DIR}/${CMAKE_MATCH_1}.svg")
  set(icon_copy "${VOLSNAP_ICON_BUILD_DIR}/${CMAKE_MATCH_2}")
  if(NOT EXISTS "${icon_source}")
    message(FATAL_ERROR "Bootstrap icon \"${CMAKE_MATCH_1}\" not found in ${VOLSNAP_ICON_SOURCE_DIR}")
  endif()
  # configure_file re-runs the copy whenever the installed icon changes.
  configure_file("${icon_source}" "${icon_copy}" COPYONLY)
  list(APPEND VOLSNAP_ICON_FILES "${icon_copy}")
endforeach()

juce_add_binary_data(VolsnapIcons
  NAMESPACE BinaryData
  HEADER_NAME BinaryData.h
  SOURCES ${VOLSNAP_ICON_FILES})

target_link_libraries(Volsnap PRIVATE VolsnapIcons)
