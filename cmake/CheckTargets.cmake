# The `check` target: the include direction (cmake/CheckIncludes.cmake),
# formatting (repository .clang-format) and static analysis (repository
# .clang-tidy) of the project's own sources; any finding fails it. Not part
# of the default build; run it with `cmake --build <dir> --target check`.
# `cmake --build <dir> --target format` rewrites the same sources with
# clang-format.
find_program(TAVOREN_CLANG_FORMAT NAMES clang-format clang-format-14)
find_program(TAVOREN_RUN_CLANG_TIDY NAMES run-clang-tidy run-clang-tidy-14)

file(GLOB_RECURSE TAVOREN_CHECK_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/bridge/*.[ch]pp ${PROJECT_SOURCE_DIR}/bridge/*.h
    ${PROJECT_SOURCE_DIR}/platform/*.[ch]pp ${PROJECT_SOURCE_DIR}/platform/*.h
    ${PROJECT_SOURCE_DIR}/record/*.[ch]pp ${PROJECT_SOURCE_DIR}/record/*.h
    ${PROJECT_SOURCE_DIR}/descriptors/*.[ch]pp ${PROJECT_SOURCE_DIR}/descriptors/*.h
    ${PROJECT_SOURCE_DIR}/files/*.[ch]pp ${PROJECT_SOURCE_DIR}/files/*.h
    ${PROJECT_SOURCE_DIR}/eval/*.[ch]pp ${PROJECT_SOURCE_DIR}/eval/*.h
    ${PROJECT_SOURCE_DIR}/views/*.[ch]pp ${PROJECT_SOURCE_DIR}/views/*.h
    ${PROJECT_SOURCE_DIR}/declarations/*.[ch]pp ${PROJECT_SOURCE_DIR}/declarations/*.h
    ${PROJECT_SOURCE_DIR}/tools/*.[ch]pp ${PROJECT_SOURCE_DIR}/tools/*.h
    ${PROJECT_SOURCE_DIR}/engine/*.[ch]pp ${PROJECT_SOURCE_DIR}/engine/*.h
    ${PROJECT_SOURCE_DIR}/tests/*.[ch]pp ${PROJECT_SOURCE_DIR}/tests/*.h
    ${PROJECT_SOURCE_DIR}/bench/*.[ch]pp ${PROJECT_SOURCE_DIR}/bench/*.h
    ${PROJECT_SOURCE_DIR}/examples/*.[ch]pp ${PROJECT_SOURCE_DIR}/examples/*.h
    ${PROJECT_SOURCE_DIR}/fuzz/*.[ch]pp ${PROJECT_SOURCE_DIR}/fuzz/*.h
    ${PROJECT_SOURCE_DIR}/cmake/*.cpp)

# The include direction needs nothing but CMake, so it is always part of the
# check; the tests labelled `check` run it (and its own cases) under ctest.
set(TAVOREN_CHECK_COMMANDS
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake)
if(TAVOREN_BUILD_TESTS)
  add_test(NAME layers.IncludeDirection
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake)
  add_test(NAME layers.IncludeCheckCases
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                   -DWORK_DIR=${CMAKE_BINARY_DIR}/include-check-cases -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludesTest.cmake)
  set_tests_properties(layers.IncludeDirection layers.IncludeCheckCases PROPERTIES LABELS check)
endif()
if(TAVOREN_CLANG_FORMAT)
  list(APPEND TAVOREN_CHECK_COMMANDS
       COMMAND ${TAVOREN_CLANG_FORMAT} --dry-run -Werror --style=file ${TAVOREN_CHECK_SOURCES})
  # The same files, rewritten in place: what makes the format part of check pass.
  add_custom_target(format COMMAND ${TAVOREN_CLANG_FORMAT} -i --style=file ${TAVOREN_CHECK_SOURCES}
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} COMMENT "clang-format -i" VERBATIM)
endif()
if(TAVOREN_RUN_CLANG_TIDY)
  # Sources only: headers are checked through the sources that include them.
  list(APPEND TAVOREN_CHECK_COMMANDS
       COMMAND ${TAVOREN_RUN_CLANG_TIDY} -quiet -p ${CMAKE_BINARY_DIR}
               "^${PROJECT_SOURCE_DIR}/(bridge|platform|record|descriptors|files|eval|views|declarations|tools|engine)/.*\\.cpp$")
endif()
# A check that skipped a tool would pass without having looked.
foreach(tool IN ITEMS CLANG_FORMAT RUN_CLANG_TIDY)
  if(NOT TAVOREN_${tool})
    string(TOLOWER ${tool} name)
    string(REPLACE "_" "-" name ${name})
    list(APPEND TAVOREN_CHECK_COMMANDS COMMAND ${CMAKE_COMMAND} -E echo "${name} not found: install it to run the check"
         COMMAND ${CMAKE_COMMAND} -E false)
  endif()
endforeach()
add_custom_target(check ${TAVOREN_CHECK_COMMANDS}
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  COMMENT "include direction, clang-format and clang-tidy" VERBATIM)
