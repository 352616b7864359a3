# Checks that the libraries depend downward only (cmake -P, from the test Layers.DependDownward):
# no library includes a header of a layer above it or beside it, no product code includes the
# simulator, the driver includes nothing outside its own folder, and no product library lists the
# simulator among its link dependencies (the lists are written when the build is configured, one
# "<library>: <dependencies>" line each).
# SOURCE_DIR: the source tree; LINK_LISTS: the file of link lists.
set(problems "")

function(forbid_includes folder prefix reason)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
  foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"${prefix}")
    foreach(line IN LISTS lines)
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
allow_only_includes(src/driver "driver/" "the driver, a module the audio server loads, includes only its own folder")

file(STRINGS ${LINK_LISTS} lists)
foreach(line IN LISTS lists)
  if(line MATCHES "tolvane_standin")
    list(APPEND problems "links the simulator: ${line}")
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "layer rules broken:\n${text}")
endif()
message(STATUS "layers depend downward only")
