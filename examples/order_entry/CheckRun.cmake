# Runs the order-entry program and checks how it ended, and optionally what
# the sqlite3 client finds in the database it wrote.
#
#   cmake -DPROGRAM=<order_entry> "-DARGS=<arg;arg...>" [-DEXPECT_EXIT=<n>]
#         [-DEXPECT_OUTPUT=<regex>] [-DREJECT_OUTPUT=<regex>]
#         [-DSQLITE3=<sqlite3> -DDATABASE=<file>]
#         -P CheckRun.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT PROGRAM)
  message(FATAL_ERROR "PROGRAM is not set")
endif()
if(NOT DEFINED EXPECT_EXIT)
  set(EXPECT_EXIT 0)
endif()

if(DATABASE)
  file(REMOVE ${DATABASE} ${DATABASE}-wal ${DATABASE}-shm)
endif()
execute_process(COMMAND ${PROGRAM} ${ARGS}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "${out}${err}")
if(NOT rc EQUAL EXPECT_EXIT)
  message(FATAL_ERROR "exit status ${rc}, expected ${EXPECT_EXIT}")
endif()
if(EXPECT_OUTPUT AND NOT "${out}${err}" MATCHES "${EXPECT_OUTPUT}")
  message(FATAL_ERROR "the output does not match '${EXPECT_OUTPUT}'")
endif()
if(REJECT_OUTPUT AND "${out}${err}" MATCHES "${REJECT_OUTPUT}")
  message(FATAL_ERROR "the output matches '${REJECT_OUTPUT}'")
endif()

if(NOT SQLITE3)
  return()
endif()

function(query sql result)
  execute_process(COMMAND ${SQLITE3} ${DATABASE} "${sql}"
                  RESULT_VARIABLE qrc OUTPUT_VARIABLE qout ERROR_VARIABLE qerr)
  if(NOT qrc EQUAL 0)
    message(FATAL_ERROR "sqlite3 ${DATABASE} \"${sql}\" failed:\n${qerr}")
  endif()
  string(STRIP "${qout}" qout)
  set(${result} "${qout}" PARENT_SCOPE)
endfunction()

# Every table holds what the program counted with RECORDS.
if(NOT out MATCHES "Records: customers=([0-9]+) products=([0-9]+) orders=([0-9]+) order_lines=([0-9]+)")
  message(FATAL_ERROR "the program printed no record counts")
endif()
set(expected_customers ${CMAKE_MATCH_1})
set(expected_products ${CMAKE_MATCH_2})
set(expected_orders ${CMAKE_MATCH_3})
set(expected_order_lines ${CMAKE_MATCH_4})
foreach(table customers products orders order_lines)
  query("select count(*) from \"${table}\"" count)
  if(NOT count EQUAL expected_${table})
    message(FATAL_ERROR "sqlite3 counts ${count} rows in ${table}, the program ${expected_${table}}")
  endif()
endforeach()

# The columns carry the fields' labels and plain values.
if(NOT out MATCHES "#1  ([^,\n]+), ([^,\n]+), credit limit")
  message(FATAL_ERROR "the program printed no customer #1")
endif()
set(name "${CMAKE_MATCH_1}")
set(city "${CMAKE_MATCH_2}")
query("select \"Name\" || '|' || \"City\" from customers where \"Id\" = 1" row)
if(NOT row STREQUAL "${name}|${city}")
  message(FATAL_ERROR "customer 1 is '${row}' in the database, '${name}|${city}' in the program")
endif()

# One order carries the invoice document, byte for byte as long as stored.
if(NOT out MATCHES "a ([0-9]+)-byte invoice stored in ORD:Invoice of order #([0-9]+)")
  message(FATAL_ERROR "the program printed no invoice")
endif()
set(size ${CMAKE_MATCH_1})
set(order ${CMAKE_MATCH_2})
query("select \"Id\" || '|' || length(\"Invoice\") from orders where \"Invoice\" is not null and length(\"Invoice\") > 0" invoices)
if(NOT invoices STREQUAL "${order}|${size}")
  message(FATAL_ERROR "invoices in the database: '${invoices}', expected '${order}|${size}'")
endif()
message(STATUS "sqlite3 sees the same data: ${expected_orders} orders, customer 1 '${name}', invoice of order ${order}")

# Plain SQL uses the key indexes and reads decimals as numbers.
query("explain query plan select * from orders where \"CustomerId\" = 3" plan)
if(NOT plan MATCHES "USING (COVERING )?INDEX")
  message(FATAL_ERROR "a WHERE on a key's column uses no index:\n${plan}")
endif()
query("select typeof(\"Total\") from orders where \"Total\" <> 0 limit 1" type)
query("select \"Total\" = (select max(\"Total\") from orders) from orders order by \"Total\" desc limit 1" top)
if(NOT type MATCHES "^(real|integer)$" OR NOT top STREQUAL "1")
  message(FATAL_ERROR "Total is stored as ${type} and does not order as a number")
endif()
query("select cast(round(sum(\"Total\") * 100) as integer) = sum(cast(round(\"Total\" * 100) as integer)) from orders" exact)
if(NOT exact STREQUAL "1")
  message(FATAL_ERROR "the sum of Total is not exact to its cents")
endif()
message(STATUS "sqlite3 finds the key index and sums Total exactly")
