# Checks that the libraries depend downward only (cmake -P, from the test Layers.DependDownward):
# no library includes a header of a layer above it or beside it, no product code includes the
# simulator or (in the GUI) the core's platform layer, the driver includes only its own folder,
# no product library lists the simulator among its link dependencies, and the GUI's audio links
# neither widgets nor the web engine, the layout model and the core's control neither widgets nor
# dialogs, and the page's host not the widget editor (the lists are written when the build is configured, one
# "<library>: <dependencies>" line each).
# SOURCE_DIR: the source tree; LINK_LISTS: the file of link lists.
set(problems "")

# forbid_includes(<folder> <prefix> <reason> [EXCEPT <allowed prefix>]): no source of the folder
# includes a header whose quoted path starts with the prefix (an empty prefix: any quoted header),
# unless the path starts with the allowed prefix.
function(forbid_includes folder prefix reason)
  cmake_parse_arguments(ARG "" "EXCEPT" "" ${ARGN})
  file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
  foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"${prefix}")
    foreach(line IN LISTS lines)
      if(DEFINED ARG_EXCEPT AND line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"${ARG_EXCEPT}")
        continue()
      endif()
      list(APPEND problems "${file}: ${line} (${reason})")
    endforeach()
  endforeach()
  set(problems "${problems}" PARENT_SCOPE)
endfunction()

forbid_includes(src/lib/client "server/" "client and server meet only on the wire")
forbid_includes(src/lib/server "client/" "client and server meet only on the wire")
forbid_includes(src/lib/runtime "settings/" "the runtime is the ground floor")
forbid_includes(src/lib/net "settings/" "net takes its values from the application")
# Only headers under prefix may be included from folder.
function(allow_only_includes folder prefix reason)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
  foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"${prefix}")
        list(APPEND problems "${file}: ${line} (${reason})")
      endif()
    endforeach()
  endforeach()
  set(problems "${problems}" PARENT_SCOPE)
endfunction()

forbid_includes(src/lib "standin/" "product code never includes the simulator")
forbid_includes(src/apps "standin/" "product code never includes the simulator")
forbid_includes(src/driver "standin/" "product code never includes the simulator")
forbid_includes(src/apps/gui "platform/" "the GUI asks the platform through its own layer")
# Of the GUI, audio includes its own folder and the shared filter of a peer's text only.
forbid_includes(src/apps/gui/audio "gui/" "audio stands below the window, the dialogs and the workspace host"
                EXCEPT "gui/(audio/|PeerText\\.h\")")
# The layout model draws nothing: it includes no other folder of the GUI, and neither it nor the
# page's host reaches the widget editor.
forbid_includes(src/apps/gui/layout "gui/" "the layout model stands alone below the editor and the page"
                EXCEPT "gui/layout/")
forbid_includes(src/apps/gui/workspace "gui/classic/" "the page's host uses the layout model, not the widget editor")
forbid_includes(src/apps/gui/dialogs "gui/classic/" "the shared dialogs stand below the widget editor")
allow_only_includes(src/driver "driver/" "the driver, a module the audio server loads, includes only its own folder")

file(STRINGS ${LINK_LISTS} lists)
foreach(line IN LISTS lists)
  if(line MATCHES "tolvane_standin")
    list(APPEND problems "links the simulator: ${line}")
  endif()
  if(line MATCHES "^tolvane_gui_audio:.*Qt6::(Gui|Widgets|WebEngine)")
    list(APPEND problems "audio runs without windows or the web engine: ${line}")
  endif()
  if(line MATCHES "^tolvane_gui_(layout|control):.*(Qt6::(Widgets|WebEngine)|tolvane_gui_(dialogs|classic))")
    list(APPEND problems "the layout model and the core's control run without widgets or dialogs: ${line}")
  endif()
  if(line MATCHES "^tolvane_gui_workspace:.*tolvane_gui_classic")
    list(APPEND problems "the page's host uses the layout model, not the widget editor: ${line}")
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "layer rules broken:\n${text}")
endif()
message(STATUS "layers depend downward only")
