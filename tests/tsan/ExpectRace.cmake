# Runs PROGRAM with the ThreadSanitizer options of the caller's environment (the suppressions
# included), its report sent to the output here, and succeeds only when the program failed with
# a data race reported in bump(): exiting non-zero for another reason does not count.
set(options "$ENV{TSAN_OPTIONS}")
set(ENV{TSAN_OPTIONS} "${options}:log_path=stderr")
execute_process(COMMAND ${PROGRAM} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${err}")
if(result EQUAL 0)
  message(FATAL_ERROR "the planted race ran to a successful exit: ThreadSanitizer let it through")
endif()
if(NOT err MATCHES "WARNING: ThreadSanitizer: data race" OR NOT err MATCHES "bump")
  message(FATAL_ERROR "the planted race failed (${result}) without a data race report in bump()")
endif()
