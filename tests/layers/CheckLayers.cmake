# Checks that the libraries depend downward only (cmake -P, from the test Layers.DependDownward):
# no library includes a header of a layer above it or beside it, no product code includes the
# simulator or (in the GUI) the core's platform layer, the driver includes only its own folder,
# no product library lists the simulator among its link dependencies, and the GUI's audio links
# neither widgets nor the web engine, the layout model and the core's control neither widgets nor
# dialogs, and each folder of the GUI includes and links only the folders its table names; the
# page's host not the widget editor; only the layout model names a computer's settings keys (the lists are written when the build is configured, one
# "<library>: <dependencies>" line each).
# SOURCE_DIR: the source tree; LINK_LISTS: the file of link lists.
cmake_policy(SET CMP0057 NEW)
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
# The settings library is the ground both programs share; the runtime's log takes its levels from it.
forbid_includes(src/lib/settings "runtime/" "the settings library stands on Qt alone")
forbid_includes(src/lib/runtime "settings/" "the runtime takes only the log levels from the settings"
                EXCEPT "settings/LogLevel\\.h\"")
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
# The GUI: one library a folder, and each folder includes only the folders below it. Its own
# folder is always allowed; gui/macos/sys and gui/audio/sys are the platform layers of the shell
# and of audio.
set(gui_folders base layout dialogs classic control audio workspace shell)
set(gui_uses_base "")
set(gui_uses_layout "")
set(gui_uses_dialogs base)
set(gui_uses_classic layout dialogs base)
set(gui_uses_control layout base)
set(gui_uses_audio base)
set(gui_uses_workspace control audio dialogs layout base)
set(gui_uses_shell workspace control audio dialogs classic layout base macos)
foreach(folder IN LISTS gui_folders)
  set(allowed ${folder} ${gui_uses_${folder}})
  list(JOIN allowed "|" pattern)
  if(gui_uses_${folder})
    list(JOIN gui_uses_${folder} ", " uses)
    set(reason "the GUI's ${folder}/ uses only ${uses}")
  else()
    set(reason "the GUI's ${folder}/ stands alone")
  endif()
  forbid_includes(src/apps/gui/${folder} "gui/" "${reason}" EXCEPT "gui/(${pattern})/")
endforeach()
# A computer's record (its "computer_%1" group of the settings) has one writer, the layout model:
# no other folder of the GUI names its keys or removes its groups, so no other code can write them.
file(GLOB_RECURSE gui_sources ${SOURCE_DIR}/src/apps/gui/*.cpp ${SOURCE_DIR}/src/apps/gui/*.h)
foreach(file IN LISTS gui_sources)
  file(RELATIVE_PATH relative ${SOURCE_DIR} ${file})
  if(relative MATCHES "^src/apps/gui/layout/")
    continue()
  endif()
  file(STRINGS ${file} lines
       REGEX "Settings::Computer([^A-Za-z0-9_]|$)|[^A-Za-z0-9_]S::Computer::|\"computer_|removeUnknownComputers")
  foreach(line IN LISTS lines)
    list(APPEND problems "${file}: ${line} (only the layout model writes a computer's record)")
  endforeach()
endforeach()
# Every source of the GUI belongs to a folder's library; only the program's entry stands at the top.
file(GLOB gui_top_sources ${SOURCE_DIR}/src/apps/gui/*.cpp ${SOURCE_DIR}/src/apps/gui/*.h)
foreach(file IN LISTS gui_top_sources)
  if(NOT file MATCHES "/main\\.cpp$")
    list(APPEND problems "${file} (every source of the GUI belongs to a folder's library)")
  endif()
endforeach()
allow_only_includes(src/driver "driver/" "the driver, a module the audio server loads, includes only its own folder")

file(STRINGS ${LINK_LISTS} lists)
foreach(line IN LISTS lists)
  # A GUI library links only the libraries of the folders it may include.
  if(line MATCHES "^(tolvane_gui_([a-z]+)|tolvane_guiapp):(.*)$")
    set(library ${CMAKE_MATCH_1})
    set(folder ${CMAKE_MATCH_2})
    set(dependencies "${CMAKE_MATCH_3}")
    if(library STREQUAL "tolvane_guiapp")
      set(folder shell)
    endif()
    if(folder IN_LIST gui_folders)
      string(REGEX MATCHALL "tolvane_gui(app|_[a-z_]+)" linked "${dependencies}")
      foreach(dependency IN LISTS linked)
        string(REPLACE "tolvane_gui_" "" used ${dependency})
        string(REPLACE "tolvane_guiapp" "shell" used ${used})
        if(NOT used IN_LIST gui_uses_${folder} AND NOT used MATCHES "_system$")
          list(APPEND problems "${library} links ${dependency} (the GUI's ${folder}/ may not use ${used}/)")
        endif()
      endforeach()
    endif()
  endif()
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
