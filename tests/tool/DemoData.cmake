# The tool on the sample application's own data, as docs/tool.md shows it:
# the demo writes a database, then check, dump, copy and eval run on it with
# the demo's declaration file.
#
#   cmake -DDEMO=<order_entry> -DTOOL=<tavoren> -DDECLARATIONS=<orders.toml>
#         -DWORK_DIR=<dir> [-DPG_OWNER=<connection string>] -P DemoData.cmake
#
# With PG_OWNER the tables also go to a PostgreSQL server and back.
cmake_minimum_required(VERSION 3.25)

foreach(variable DEMO TOOL DECLARATIONS WORK_DIR)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(db ${WORK_DIR}/demo.db)

# Runs the tool; fails unless it exits with `expected` and its output matches `pattern`.
function(tool expected pattern)
  execute_process(COMMAND ${TOOL} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err WORKING_DIRECTORY ${WORK_DIR})
  message(STATUS "tavoren ${ARGN}\n${out}${err}")
  if(NOT rc EQUAL expected)
    message(FATAL_ERROR "exit status ${rc}, expected ${expected}")
  endif()
  if(NOT "${out}" MATCHES "${pattern}")
    message(FATAL_ERROR "the output does not match '${pattern}'")
  endif()
endfunction()

execute_process(COMMAND ${DEMO} --rows 200 --db ${db} RESULT_VARIABLE rc OUTPUT_QUIET
                WORKING_DIRECTORY ${WORK_DIR})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the demo ended with status ${rc}")
endif()

tool(0 "ok: Customer matches the stored table" check ${DECLARATIONS} Customer --owner ${db})
tool(0 "ok: OrderLine matches the stored table" check ${DECLARATIONS} --owner ${db})
tool(0 "\\(3 records\\)" dump ${DECLARATIONS} Customer --owner ${db} --limit 3)
tool(0 "^ID,CUSTOMERID,ORDERDATE" dump ${DECLARATIONS} Order --owner ${db} --key DateKey
     --limit 5 --format csv)
tool(0 "verified: both hold" copy ${DECLARATIONS} Order --from SQLITE:${db}
     --to SQLITE:${WORK_DIR}/copy.db --batch 100)
tool(0 "^35.52\n$" eval "ROUND(Qty * Price * 1.19, .01)" --bind Qty=3 --bind Price=9.95)

# Export to and import from comma-separated files: every table without a BLOB
# goes to a BASIC file and back into another database, and reads the same.
function(dump_to db table out)
  execute_process(COMMAND ${TOOL} dump ${DECLARATIONS} ${table} --owner ${db} --format csv
                  ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE text WORKING_DIRECTORY ${WORK_DIR})
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dump of ${table} in ${db} ended with status ${rc}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

foreach(table Customer Product OrderLine)
  tool(0 "verified: both hold" copy ${DECLARATIONS} ${table} --from SQLITE:${db}
       --to BASIC --to-name ${WORK_DIR}/${table}.csv --batch 50)
  tool(0 "verified: both hold" copy ${DECLARATIONS} ${table} --from BASIC
       --from-name ${WORK_DIR}/${table}.csv --to SQLITE:${WORK_DIR}/back.db --batch 50)
  dump_to(${db} ${table} original)
  dump_to(${WORK_DIR}/back.db ${table} imported)
  if(NOT original STREQUAL imported)
    message(FATAL_ERROR "${table} read back from its BASIC file differs from the original")
  endif()
endforeach()
# A BLOB has no place in a text file: the export says so and writes nothing.
tool(1 "" copy ${DECLARATIONS} Order --from SQLITE:${db} --to BASIC
     --to-name ${WORK_DIR}/Order.csv)

# Every table, BLOBs included, to PostgreSQL tables of their own and back into
# another database file: the same records on all three.
if(PG_OWNER)
  foreach(table Customer Product Order OrderLine)
    string(TOLOWER "demo_${table}" pg_table)
    tool(0 "verified: both hold" copy ${DECLARATIONS} ${table} --from SQLITE:${db}
         --to POSTGRESQL --to-owner-env TAVOREN_DEMO_PG_OWNER --to-name ${pg_table} --batch 100)
    tool(0 "verified: both hold" copy ${DECLARATIONS} ${table} --from POSTGRESQL
         --from-owner-env TAVOREN_DEMO_PG_OWNER --from-name ${pg_table}
         --to SQLITE:${WORK_DIR}/from_pg.db --batch 100)
    dump_to(${db} ${table} original)
    dump_to("${PG_OWNER}" ${table} on_server --driver POSTGRESQL --name ${pg_table})
    dump_to(${WORK_DIR}/from_pg.db ${table} returned)
    if(NOT original STREQUAL on_server OR NOT original STREQUAL returned)
      message(FATAL_ERROR "${table} differs after the copy to PostgreSQL and back")
    endif()
  endforeach()
endif()

