cmake_minimum_required(VERSION 3.20)

# Checks that each folder of the plug-in's code includes only the folders below it:
#   net <- sync <- model <- plugin <- ui,   and ui/look sees only net.
# The jobs (sync) know the models only through the interfaces they declare, the models know
# nothing of the host or the editor, and the editor's components are given the models they
# show, not the processor. The one exception is JUCE's pair: the processor creates its editor.
# Usage: cmake -DSOURCE_DIR=<project root> -P CheckFolderIncludes.cmake

set(allowed_net     net)
set(allowed_sync    net sync)
set(allowed_model   net sync model)
set(allowed_plugin  net sync model plugin)
set(allowed_look    net ui/look)
set(allowed_ui      net sync model ui ui/look)

# Files that may reach one folder further than their own, and what they may include there.
set(exception_plugin/VolsnapPluginAudioProcessor.cpp ui/VolsnapPluginAudioProcessorEditor.h)
set(exception_ui/VolsnapPluginAudioProcessorEditor.h plugin/VolsnapPluginAudioProcessor.h)
set(exception_ui/VolsnapPluginAudioProcessorEditor.cpp plugin/VolsnapPluginAudioProcessor.h)

set(violations "")

foreach(folder net sync model plugin ui/look ui)
  if(folder STREQUAL "ui/look")
    set(allowed ${allowed_look})
  else()
    set(allowed ${allowed_${folder}})
  endif()

  file(GLOB sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)

  foreach(source ${sources})
    file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")

    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
      get_filename_component(includedFolder "${included}" DIRECTORY)

      # Includes of generated or outside headers (no folder of ours) are not ruled here.
      if(NOT includedFolder MATCHES "^(net|sync|model|plugin|ui|ui/look)$")
        continue()
      endif()

      list(FIND allowed "${includedFolder}" position)

      if(position EQUAL -1 AND NOT "${included}" IN_LIST exception_${source})
        list(APPEND violations "${source} includes ${included}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes across the folder rule:\n  ${text}")
endif()

message(STATUS "Every folder includes only the folders below it.")
