# Checks that the libraries depend downward only (cmake -P, from the test Layers.DependDownward).
# Every include of the product code is first resolved to the file it names, as the compiler finds
# it: a quoted one beside the including file first, then (quoted or in angle brackets) in the
# include folders the build gives the product's targets. The rules judge that file, however the
# include was written (relative to the file, in angle brackets, through another folder's name);
# an include that names no file of the source tree (the system's, Qt's, a generated one) is no
# concern of theirs. The rules: no library includes a file of a layer above it or beside it, no
# product code includes the simulator or (in the GUI) the core's platform layer, the driver
# includes only its own folder, no product library lists the simulator among its link
# dependencies, the GUI's audio links neither widgets nor the web engine, the layout model and
# the core's control neither widgets nor dialogs, the page's host not the widget editor, each
# folder of the GUI includes and links only what its table names, and only a record's owner
# names its settings keys (a computer's record: the layout model; the connection keys: the
# connection settings).
# SOURCE_DIR: the source tree; LINK_LISTS: the file of link lists (one "<library>: <dependencies>"
# line each); INCLUDE_DIRS: the file of the product targets' include folders, one a line (both
# written when the build is configured).
cmake_policy(SET CMP0057 NEW)
set(problems "")
set(src_folder ${SOURCE_DIR}/src)

# The include folders within the source tree's src/, in the order given, each once.
file(STRINGS ${INCLUDE_DIRS} include_dirs)
set(include_roots "")
foreach(dir IN LISTS include_dirs)
  cmake_path(NORMAL_PATH dir)
  string(REGEX REPLACE "/$" "" dir "${dir}")
  cmake_path(IS_PREFIX src_folder "${dir}" NORMALIZE in_tree)
  if(in_tree AND IS_DIRECTORY ${dir} AND NOT dir IN_LIST include_roots)
    list(APPEND include_roots ${dir})
  endif()
endforeach()
if(NOT include_roots)
  message(FATAL_ERROR "no include folder of ${INCLUDE_DIRS} lies in ${src_folder}: no include could be resolved")
endif()

# resolve_include(<file> <spec> <quoted> <result var>): the file, relative to SOURCE_DIR, that an
# include of spec in file names; empty when it names no file of the source tree. Like the
# compiler, the folders are taken as they are on disk ("a/b/../c.h" needs a/b).
function(resolve_include file spec quoted result_var)
  set(candidates "")
  if(quoted)
    cmake_path(GET file PARENT_PATH folder)
    list(APPEND candidates "${folder}/${spec}")
  endif()
  foreach(root IN LISTS include_roots)
    list(APPEND candidates "${root}/${spec}")
  endforeach()
  foreach(candidate IN LISTS candidates)
    if(EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
      cmake_path(NORMAL_PATH candidate)
      cmake_path(RELATIVE_PATH candidate BASE_DIRECTORY ${SOURCE_DIR})
      if(candidate MATCHES "^\\.\\./")
        break()
      endif()
      set(${result_var} ${candidate} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${result_var} "" PARENT_SCOPE)
endfunction()

# Every include of the product code, resolved: "<file>|<include as written>|<file it names>",
# both paths relative to SOURCE_DIR.
set(includes "")
file(GLOB_RECURSE product_sources ${SOURCE_DIR}/src/lib/*.cpp ${SOURCE_DIR}/src/lib/*.h
     ${SOURCE_DIR}/src/apps/*.cpp ${SOURCE_DIR}/src/apps/*.h ${SOURCE_DIR}/src/driver/*.cpp ${SOURCE_DIR}/src/driver/*.h)
foreach(file IN LISTS product_sources)
  file(RELATIVE_PATH relative ${SOURCE_DIR} ${file})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*(<([^>]*)>|\"([^\"]*)\")")
      continue()
    endif()
    set(written "${CMAKE_MATCH_1}")
    set(in_angles "${CMAKE_MATCH_2}")
    set(in_quotes "${CMAKE_MATCH_3}")
    if(written MATCHES "^\"")
      resolve_include("${file}" "${in_quotes}" TRUE target)
    else()
      resolve_include("${file}" "${in_angles}" FALSE target)
    endif()
    if(target)
      list(APPEND includes "${relative}|${written}|${target}")
    endif()
  endforeach()
endforeach()

# report(<entry> <reason>): adds the include of entry to the problems, with the file it names.
function(report entry reason)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 from_file)
  list(GET fields 1 written)
  list(GET fields 2 target)
  list(APPEND problems "${from_file}: #include ${written} names ${target} (${reason})")
  set(problems "${problems}" PARENT_SCOPE)
endfunction()

# forbid(<from> <to> <reason> [EXCEPT <files>...]): no source under the folder from (relative to
# SOURCE_DIR) includes a file under the folder to, but for the files named.
function(forbid from to reason)
  cmake_parse_arguments(ARG "" "" "EXCEPT" ${ARGN})
  foreach(entry IN LISTS includes)
    if(entry MATCHES "^${from}/[^|]*\\|[^|]*\\|(${to}/.*)$")
      if(NOT CMAKE_MATCH_1 IN_LIST ARG_EXCEPT)
        report("${entry}" "${reason}")
      endif()
    endif()
  endforeach()
  set(problems "${problems}" PARENT_SCOPE)
endfunction()

# allow_only(<from> <to> <reason>): the sources under the folder from include files under to only.
function(allow_only from to reason)
  foreach(entry IN LISTS includes)
    if(entry MATCHES "^${from}/" AND NOT entry MATCHES "\\|${to}/[^|]*$")
      report("${entry}" "${reason}")
    endif()
  endforeach()
  set(problems "${problems}" PARENT_SCOPE)
endfunction()

forbid(src/lib/client src/lib/server "client and server meet only on the wire")
forbid(src/lib/server src/lib/client "client and server meet only on the wire")
# The settings library is the ground both programs share; the runtime's log takes its levels from it.
forbid(src/lib/settings src/lib/runtime "the settings library stands on Qt alone")
forbid(src/lib/runtime src/lib/settings "the runtime takes only the log levels from the settings"
       EXCEPT src/lib/settings/LogLevel.h)
forbid(src/lib/net src/lib/settings "net takes its values from the application")
forbid(src/lib src/standin "product code never includes the simulator")
forbid(src/apps src/standin "product code never includes the simulator")
forbid(src/driver src/standin "product code never includes the simulator")
forbid(src/apps/gui src/lib/platform "the GUI asks the platform through its own layer")
allow_only(src/driver src/driver "the driver, a module the audio server loads, includes only its own folder")

# The GUI: one library a folder. Each folder includes only its own folder, the folders of the GUI
# its table names (gui_uses_<folder>; macos is the shell's platform layer, audio/sys within audio
# is audio's) and, of what lies below the GUI, the libraries of src/lib and the driver's contract
# (src/driver) its table names (gui_below_<folder>).
set(gui_folders base layout dialogs classic control audio workspace shell)
set(gui_uses_base "")
set(gui_below_base settings)
set(gui_uses_layout "")
set(gui_below_layout settings)
set(gui_uses_dialogs base)
set(gui_below_dialogs settings net)
set(gui_uses_classic layout dialogs base)
set(gui_below_classic settings)
set(gui_uses_control layout base)
set(gui_below_control settings net)
set(gui_uses_audio base)
set(gui_below_audio settings net driver)
set(gui_uses_workspace control audio dialogs layout base)
set(gui_below_workspace settings net)
set(gui_uses_shell workspace control audio dialogs classic layout base macos)
set(gui_below_shell settings net)
foreach(entry IN LISTS includes)
  if(NOT entry MATCHES "^src/apps/gui/([a-z]+)/[^|]*\\|[^|]*\\|src/(.*)$")
    continue()
  endif()
  set(folder ${CMAKE_MATCH_1})
  set(target ${CMAKE_MATCH_2})
  if(NOT folder IN_LIST gui_folders)
    continue()
  endif()
  if(target MATCHES "^apps/gui/([a-z]+)/")
    set(used ${CMAKE_MATCH_1})
    if(NOT used STREQUAL folder AND NOT used IN_LIST gui_uses_${folder})
      if(gui_uses_${folder})
        list(JOIN gui_uses_${folder} ", " uses)
        report("${entry}" "the GUI's ${folder}/ uses only ${uses}")
      else()
        report("${entry}" "the GUI's ${folder}/ stands alone")
      endif()
    endif()
  else()
    # src/lib/<library>, src/apps/<program>, src/driver, src/standin
    string(REGEX REPLACE "^(lib/|apps/)?([a-z]+)/.*$" "\\2" used "${target}")
    if(NOT used IN_LIST gui_below_${folder})
      list(JOIN gui_below_${folder} ", " below)
      report("${entry}" "the GUI's ${folder}/ takes from below the GUI only ${below}")
    endif()
  endif()
endforeach()

# Every source of the GUI belongs to a folder's library; only the program's entry stands at the top.
file(GLOB gui_top_sources ${SOURCE_DIR}/src/apps/gui/*.cpp ${SOURCE_DIR}/src/apps/gui/*.h)
foreach(file IN LISTS gui_top_sources)
  if(NOT file MATCHES "/main\\.cpp$")
    list(APPEND problems "${file} (every source of the GUI belongs to a folder's library)")
  endif()
endforeach()

# only_owners_name(<owners> <pattern> <reason>): of the GUI's sources, only the owners' hold a line
# that matches the pattern. An owner is the start of a path under src/apps/gui/: a folder
# ("layout/") or a class's file pair ("control/ConnectionSettings."). What such lines name (a
# record's settings keys, say) then has one reader and writer.
file(GLOB_RECURSE gui_sources ${SOURCE_DIR}/src/apps/gui/*.cpp ${SOURCE_DIR}/src/apps/gui/*.h)
function(only_owners_name owners pattern reason)
  foreach(file IN LISTS gui_sources)
    file(RELATIVE_PATH relative ${SOURCE_DIR}/src/apps/gui ${file})
    set(owned FALSE)
    foreach(owner IN LISTS owners)
      string(FIND "${relative}" "${owner}" at)
      if(at EQUAL 0)
        set(owned TRUE)
      endif()
    endforeach()
    if(NOT owned)
      file(STRINGS ${file} lines REGEX "${pattern}")
      foreach(line IN LISTS lines)
        list(APPEND problems "${file}: ${line} (${reason})")
      endforeach()
    endif()
  endforeach()
  set(problems "${problems}" PARENT_SCOPE)
endfunction()

# A computer's record (its "computer_%1" group of the settings) has one writer, the layout model:
# no other folder of the GUI names its keys or removes its groups, so no other code can write them.
only_owners_name(layout/
                 "Settings::Computer([^A-Za-z0-9_]|$)|[^A-Za-z0-9_]S::Computer::|\"computer_|removeUnknownComputers"
                 "only the layout model writes a computer's record")
# The connection keys (the mode, the server address, the recent hosts) have one reader and
# writer, the connection settings; the others reach them through it.
string(CONCAT connection_keys "Core::CoreMode([^A-Za-z0-9_]|$)"
       "|Client::(RemoteHost|RecentRemoteHosts)([^A-Za-z0-9_]|$)"
       "|\"(core/coreMode|client/remoteHost|client/recentRemoteHosts)\"")
only_owners_name(control/ConnectionSettings. "${connection_keys}"
                 "only the connection settings read and write the connection keys")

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
