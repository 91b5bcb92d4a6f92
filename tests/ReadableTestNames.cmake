# Fails when a test program lists a parameterised test whose parameter gtest
# can only show as a dump of its bytes: such names hold heap addresses, change
# from run to run and say nothing. Give the parameter type a PrintTo.
#
#   cmake "-DPROGRAMS=<program>|<program>..." -P ReadableTestNames.cmake
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" programs "${PROGRAMS}")
set(unreadable "")
foreach(program IN LISTS programs)
  execute_process(COMMAND ${program} --gtest_list_tests
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program} --gtest_list_tests failed (${rc}):\n${err}")
  endif()
  string(REGEX MATCHALL "[^\n]*-byte object <[^\n]*" dumps "${out}")
  foreach(line IN LISTS dumps)
    string(REGEX REPLACE "  # GetParam.*" "" name "${line}")
    string(STRIP "${name}" name)
    string(APPEND unreadable "  ${program}: ${name}\n")
  endforeach()
endforeach()
if(unreadable)
  message(FATAL_ERROR "parameters shown as memory dumps:\n${unreadable}")
endif()
