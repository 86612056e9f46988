# A short fuzzing session of FUZZER from seed 1, SECONDS long, over a copy of the saved
# inputs in SAVED (new inputs go to WORK, not to the source tree). A finding is written
# to WORK/findings/ and fails the test.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus" "${WORK}/findings")
file(GLOB inputs "${SAVED}/*")
list(FILTER inputs EXCLUDE REGEX "/README[^/]*$")
if(inputs)
  file(COPY ${inputs} DESTINATION "${WORK}/corpus")
endif()
execute_process(COMMAND "${FUZZER}" -seed=1 -max_total_time=${SECONDS} -timeout=20 -rss_limit_mb=3072
                        -artifact_prefix=${WORK}/findings/ -print_final_stats=1 "${WORK}/corpus"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${FUZZER} found a failing input (exit ${rc}); see ${WORK}/findings/")
endif()
