# The declaration files shown in a page of the documentation are read by
# the tool: each ```toml block of DOC must load.
#
#   cmake -DTOOL=<tavoren> -DDOC=<page.md> -DWORK_DIR=<scratch> -P CheckDocExamples.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var TOOL DOC WORK_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

# Found by position: a CMake list of the lines would not keep brackets and
# semicolons intact.
file(READ ${DOC} text)
set(open_fence "```toml\n")
set(close_fence "\n```")
set(count 0)
file(MAKE_DIRECTORY ${WORK_DIR})
while(TRUE)
  string(FIND "${text}" "${open_fence}" start)
  if(start EQUAL -1)
    break()
  endif()
  string(LENGTH "${open_fence}" fence_length)
  math(EXPR start "${start} + ${fence_length}")
  string(SUBSTRING "${text}" ${start} -1 text)
  string(FIND "${text}" "${close_fence}" end)
  if(end EQUAL -1)
    message(FATAL_ERROR "${DOC}: a ```toml block is not closed")
  endif()
  string(SUBSTRING "${text}" 0 ${end} example_text)
  string(SUBSTRING "${text}" ${end} -1 text)
  math(EXPR count "${count} + 1")
  set(example ${WORK_DIR}/example${count}.toml)
  file(WRITE ${example} "${example_text}\n")
  execute_process(COMMAND ${TOOL} gen ${example} --list
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "example ${count} of ${DOC} is refused:\n${err}")
  endif()
endwhile()
if(count EQUAL 0)
  message(FATAL_ERROR "${DOC} shows no ```toml example")
endif()
message(STATUS "${count} example(s) of ${DOC} load")
