# Conventions shared by every folder of the tree:
#  - a library is every .cpp/.h of its folder (sub-folders included);
#  - its tests are every .cpp of the mirrored folder under tests/, built into
#    one GoogleTest program per library and registered test by test with CTest;
#  - headers are included from the src/lib root: #include "runtime/Log.h".

set(TOLVANE_LIB_ROOT ${CMAKE_SOURCE_DIR}/src/lib)

# tolvane_library(<name> [DEPS libs...] [EXCLUDE regex]): EXCLUDE leaves out the sources whose
# path matches (a sub-folder built as a library of its own).
function(tolvane_library name)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER srcs EXCLUDE REGEX "/tests/")
  if(ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  set(have_cpp FALSE)
  foreach(s IN LISTS srcs)
    if(s MATCHES "\\.cpp$")
      set(have_cpp TRUE)
    endif()
  endforeach()
  if(have_cpp)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${TOLVANE_LIB_ROOT})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    # A folder whose code is still to come: keep its place in the graph.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${TOLVANE_LIB_ROOT})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# tolvane_tests(<name> [DEPS libs...] [PROGRAMS targets...])
# Builds tests/<this folder>/*.cpp into one program <name>. Each program target
# named under PROGRAMS is built first and its path given to the tests as the
# macro <TARGET>_PATH (tolvane-core -> TOLVANE_CORE_PATH). The build folder is
# given as the macro TOLVANE_BUILD_DIR. SERIAL: ctest runs each of its tests alone. Every test
# is labelled with the program's name, so that ctest -L picks whole programs.
function(tolvane_tests name)
  cmake_parse_arguments(ARG "SERIAL" "" "DEPS;PROGRAMS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE TOLVANE_BUILD_DIR="${CMAKE_BINARY_DIR}")
  foreach(prog IN LISTS ARG_PROGRAMS)
    string(TOUPPER "${prog}" macro)
    string(REPLACE "-" "_" macro "${macro}")
    add_dependencies(${name} ${prog})
    target_compile_definitions(${name} PRIVATE ${macro}_PATH="$<TARGET_FILE:${prog}>")
  endforeach()
  # Each test gets System V IPC of its own where the machine allows it: programs guarded by a
  # single-instance segment (the core, the GUI) derive its key from a temporary file's inode, so
  # tests running side by side could otherwise meet on one key, and a program a test had to kill
  # leaves its segment behind.
  if(TOLVANE_TEST_IPC_NAMESPACE)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${TOLVANE_TEST_IPC_NAMESPACE}")
  endif()
  # SERIAL: tests that keep real-time deadlines run alone, with no other test taking the machine.
  set(serial FALSE)
  if(ARG_SERIAL)
    set(serial TRUE)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 300 RUN_SERIAL ${serial} LABELS ${name})
endfunction()

if(NOT DEFINED TOLVANE_TEST_IPC_NAMESPACE)
  find_program(TOLVANE_UNSHARE unshare)
  set(ipc_namespace "")
  if(TOLVANE_UNSHARE)
    execute_process(COMMAND ${TOLVANE_UNSHARE} --ipc true RESULT_VARIABLE unshare_result
                    OUTPUT_QUIET ERROR_QUIET)
    if(unshare_result EQUAL 0)
      set(ipc_namespace "${TOLVANE_UNSHARE};--ipc")
    endif()
  endif()
  set(TOLVANE_TEST_IPC_NAMESPACE "${ipc_namespace}" CACHE STRING
      "Command prefix that runs each test in a System V IPC namespace of its own (empty: none)")
endif()
