# Corrects the LV2 description JUCE 7.0.5's helper writes into the bundle, so that it holds
# to the LV2 specifications (lv2_validate). Runs right after the helper, on its fresh files:
#   cmake -DBUNDLE=path/Volsnap.lv2 -DURI=plugin-uri -P Lv2Description.cmake
# Each correction names the text it expects; when JUCE writes something else, the build stops
# here rather than ship a description nobody checked.

function(volsnap_replace_in file from to)
  file(READ "${BUNDLE}/${file}" text)
  string(FIND "${text}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${BUNDLE}/${file} does not hold the text to correct:\n${from}")
  endif()
  string(REPLACE "${from}" "${to}" text "${text}")
  file(WRITE "${BUNDLE}/${file}" "${text}")
endfunction()

# The maintainer and release are properties of a project: the plug-in is one.
volsnap_replace_in(dsp.ttl "\ta lv2:Plugin ;\n\tdoap:name" "\ta lv2:Plugin , doap:Project ;\n\tdoap:name")

# noUserResize is a feature, not extension data; the options interface is extension data,
# not a feature. Both stay listed where they belong.
volsnap_replace_in(ui.ttl "\t\topts:interface ,\n\t\tui:noUserResize ,\n\t\tui:resize ;"
  "\t\topts:interface ,\n\t\tui:resize ;")
volsnap_replace_in(ui.ttl "\t\topts:interface ,\n\t\topts:options ;" "\t\topts:options ;")

# The presets select the program through a property of the plug-in's own, which a
# description must define.
file(APPEND "${BUNDLE}/manifest.ttl"
  "<${URI}:Program>\n"
  "\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
  "\trdfs:label \"program\" ;\n"
  "\trdfs:comment \"The index of the program a preset selects.\" ;\n"
  "\trdfs:range xsd:int .\n")
