# Runs cmake/CheckIncludes.cmake on small made-up trees: one include per
# case, and whether the check must refuse it.
#
#   cmake -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch> -P cmake/CheckIncludesTest.cmake
cmake_minimum_required(VERSION 3.25)

# <source>|<include>|pass or fail
set(cases
    "engine/files/OpenFile.cpp|engine/driver/Driver.h|pass"
    "engine/views/OpenView.cpp|engine/files/OpenFile.h|pass"
    "engine/entry/Dispatcher.cpp|engine/session/Session.h|pass"
    "engine/drivers/DriverRegistry.cpp|engine/drivers/sqlite/SqliteDriver.h|pass"
    "engine/drivers/sqlite/SqliteTable.cpp|engine/drivers/sqlite/SqliteSql.h|pass"
    "engine/expr/Value.cpp|bridge/TavWire.h|pass"
    "engine/catalog/Catalog.cpp|record/codecs/FieldCodecs.h|pass"
    "eval/Binding.cpp|files/CFile.h|pass"
    "views/CView.cpp|eval/NameTable.h|pass"
    "descriptors/Blob.cpp|bridge/TavWire.h|pass"
    "engine/files/FileRequests.cpp|engine/session/Session.h|fail"
    "engine/expr/RecordScope.cpp|engine/session/Session.h|fail"
    "engine/files/OpenFile.cpp|engine/views/OpenView.h|fail"
    "engine/drivers/sqlite/SqliteViewRows.cpp|engine/views/ViewTerms.h|fail"
    "engine/drivers/sqlite/SqliteTable.cpp|engine/drivers/memory/MemoryTable.h|fail"
    "engine/drivers/sqlite/SqliteTable.cpp|engine/drivers/DriverRegistry.h|fail"
    "engine/core/Text.cpp|engine/catalog/Catalog.h|fail"
    "engine/expr/Value.cpp|files/CFile.h|fail"
    "engine/Loose.cpp|engine/core/Text.h|fail"
    "engine/cache/Cache.cpp|engine/core/Text.h|fail"
    "files/CFile.cpp|eval/NameTable.h|fail"
    "bridge/RequestPath.cpp|record/RecordBuffer.h|fail"
    "platform/TavString.cpp|bridge/TavWire.h|fail"
    "views/CView.cpp|engine/core/Text.h|fail")

set(failures "")
set(n 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 source)
  list(GET fields 1 include)
  list(GET fields 2 expected)
  set(tree "${WORK_DIR}/tree${n}")
  math(EXPR n "${n} + 1")
  file(REMOVE_RECURSE "${tree}")
  file(WRITE "${tree}/${source}" "#include <vector>\n\n#include \"${include}\"\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${SOURCE_DIR}/cmake/CheckIncludes.cmake
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0)
    set(outcome pass)
  else()
    set(outcome fail)
    # A refusal names the source and the include, so it can be found.
    if(NOT err MATCHES "${source}")
      list(APPEND failures "${source} -> ${include}: the message does not name the source:\n${err}")
    endif()
  endif()
  if(NOT outcome STREQUAL expected)
    list(APPEND failures "${source} -> ${include}: expected ${expected}, got ${outcome}\n${err}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
