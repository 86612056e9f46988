# sv_add_valgrind_test(<program target>)
#     Native build: runs the test program under valgrind's memcheck as test
#     valgrind_<target>; any invalid read or write, use of an uninitialised value or
#     block lost by our code (definitely or indirectly) fails it.
function(sv_add_valgrind_test target)
  if(NOT SV_PLATFORM STREQUAL "native" OR SV_SANITIZE)
    return()
  endif()
  find_program(SV_VALGRIND valgrind)
  if(NOT SV_VALGRIND)
    message(WARNING "valgrind not found: valgrind_${target} is left out")
    return()
  endif()
  add_test(NAME valgrind_${target}
           COMMAND ${SV_VALGRIND} --error-exitcode=1 --leak-check=full
                   --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect
                   --track-origins=yes -q $<TARGET_FILE:${target}>)
  set_tests_properties(valgrind_${target} PROPERTIES TIMEOUT 600)
endfunction()
