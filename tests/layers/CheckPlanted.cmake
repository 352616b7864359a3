# Runs the layer check on a small tree with a break of each kind planted in it (cmake -P, from the
# test Layers.FindPlantedBreaks) and fails unless the check fails and names every one of them,
# and nothing else: a rule that no longer matches would otherwise pass on the real tree unseen.
# CHECK: CheckLayers.cmake; PLANTED: the planted tree, with its link lists in link-lists.txt.
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PLANTED} -DLINK_LISTS=${PLANTED}/link-lists.txt
                        -P ${CHECK}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the layer check passed a tree with planted breaks:\n${output}")
endif()
# The checker's message wraps long lines; join them before looking.
string(REGEX REPLACE "[ \t]*\n[ \t]*" " " output "${output}")
set(expected
    "src/driver/Planted.h: #include \"gui/audio/sys/CoreAudio.h\" (the driver"
    "src/lib/client/Planted.h: #include \"server/Server.h\" (client and server"
    "src/apps/gui/Planted.h: #include \"standin/SimulatedComputer.h\" (product code never"
    "links the simulator: tolvane_server: tolvane_net tolvane_standin")
foreach(text IN LISTS expected)
  string(FIND "${output}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the layer check missed a planted break: ${text}\n${output}")
  endif()
endforeach()
foreach(text "AudioTypes.h" "tolvane_client:")
  string(FIND "${output}" "${text}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the layer check reported an allowed line: ${text}\n${output}")
  endif()
endforeach()
message(STATUS "the layer check finds every planted break")
