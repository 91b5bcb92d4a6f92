# The private PostgreSQL server the POSTGRESQL tests use: started by the
# fixture test pg_server_start before them and stopped by pg_server_stop after
# them, pass or fail (pg_server.sh). Tests that need it require the fixture
# `pg_server` and connect with TAVOREN_PG_TEST_OWNER.
#
# Sets TAVOREN_HAS_PG_SERVER when the driver and the server programs are
# there; the tests then run, never skip. Both variables are cached, so that
# the examples' tests see them too.
set(TAVOREN_HAS_PG_SERVER OFF CACHE INTERNAL "")
file(GLOB _tavoren_initdb /usr/lib/postgresql/*/bin/initdb)
if(TAVOREN_BUILD_ENGINE AND EXISTS ${PROJECT_SOURCE_DIR}/engine/drivers/postgresql AND _tavoren_initdb)
  find_package(PostgreSQL QUIET)
  if(PostgreSQL_FOUND)
    set(TAVOREN_HAS_PG_SERVER ON CACHE INTERNAL "")
  endif()
endif()

if(TAVOREN_HAS_PG_SERVER)
  set(TAVOREN_PG_SERVER_DIR ${CMAKE_BINARY_DIR}/pg-server)
  set(TAVOREN_PG_TEST_OWNER "host=${TAVOREN_PG_SERVER_DIR} dbname=postgres user=tavoren"
      CACHE INTERNAL "")
  add_test(NAME pg_server_start
           COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/pg_server.sh start ${TAVOREN_PG_SERVER_DIR})
  add_test(NAME pg_server_stop
           COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/pg_server.sh stop ${TAVOREN_PG_SERVER_DIR})
  set_tests_properties(pg_server_start PROPERTIES FIXTURES_SETUP pg_server LABELS integration)
  set_tests_properties(pg_server_stop PROPERTIES FIXTURES_CLEANUP pg_server LABELS integration)
endif()
