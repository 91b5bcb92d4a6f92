# Installs the build tree into a fresh prefix, builds the consumer project
# out of tree against it (CMake package, then pkg-config) and runs it.
#
#   cmake -DBUILD_DIR=<main build> -DSOURCE_DIR=<consumer sources>
#         -DWORK_DIR=<scratch> -DGENERATOR=<generator> -DCXX_COMPILER=<c++>
#         [-DCXX_FLAGS=...] [-DLINKER_FLAGS=...] [-DBUILD_TYPE=...]
#         [-DPKG_CONFIG=<pkg-config>] -P RunConsumer.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var BUILD_DIR SOURCE_DIR WORK_DIR GENERATOR CXX_COMPILER)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

set(prefix ${WORK_DIR}/prefix)
set(consumer_build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# ---- install --------------------------------------------------------------
set(config_args)
if(BUILD_TYPE)
  set(config_args --config ${BUILD_TYPE})
endif()
run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} ${config_args})

# The layout programs and package files rely on.
set(expected
    lib/libtavoren_fileio.so
    lib/libtavoren_codecs.a
    lib/libtavoren_declarations.a
    include/tavoren/declarations/DeclarationSet.h
    lib/libTavorenDrv.so
    bin/tavoren
    lib/cmake/TavorenFileio/TavorenDeclarations.cmake
    include/tavoren/files/CFile.h
    include/tavoren/views/CView.h
    include/tavoren/bridge/TavWire.h
    include/tavoren/record/codecs/FieldCodecs.h
    lib/cmake/TavorenFileio/TavorenFileioConfig.cmake
    lib/cmake/TavorenFileio/TavorenFileioConfigVersion.cmake
    lib/pkgconfig/tavoren-fileio.pc)
foreach(file IN LISTS expected)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the installation has no ${file}")
  endif()
endforeach()
# Only the library's own headers: nothing of the engine, the tests or the
# examples.
foreach(dir engine tests examples fuzz bench)
  if(EXISTS ${prefix}/include/tavoren/${dir})
    message(FATAL_ERROR "the installation has include/tavoren/${dir}")
  endif()
endforeach()
file(GLOB_RECURSE stray ${prefix}/include/*.cpp)
if(stray)
  message(FATAL_ERROR "sources among the installed headers: ${stray}")
endif()

# ---- CMake package --------------------------------------------------------
# A copy of the sources, so that the declaration can be changed below.
set(consumer_sources ${WORK_DIR}/sources)
file(COPY ${SOURCE_DIR}/ DESTINATION ${consumer_sources})
set(configure_args
    -S ${consumer_sources} -B ${consumer_build} -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
if(BUILD_TYPE)
  list(APPEND configure_args -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
endif()
if(CXX_FLAGS)
  list(APPEND configure_args "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
endif()
if(LINKER_FLAGS)
  list(APPEND configure_args "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
endif()
run("configuring the consumer" ${CMAKE_COMMAND} ${configure_args})
run("building the consumer" ${CMAKE_COMMAND} --build ${consumer_build})

run("reading the declarations at run time"
    ${consumer_build}/read_declarations ${consumer_sources}/items.toml)
if(NOT run_output MATCHES "declarations: file Item, 20-byte record, key IdKey")
  message(FATAL_ERROR "read_declarations answered: ${run_output}")
endif()

# A changed declaration generates the classes again on the next build.
set(generated ${consumer_build}/consumer_declarations)
file(READ ${consumer_sources}/items.toml declaration)
string(REPLACE "{ label = \"Label\", type = \"STRING\", length = 16 },"
       "{ label = \"Label\", type = \"STRING\", length = 16 },\n  { label = \"Added\", type = \"LONG\" },"
       changed "${declaration}")
if(changed STREQUAL declaration)
  message(FATAL_ERROR "items.toml no longer has the Label line this test extends")
endif()
file(WRITE ${consumer_sources}/items.toml "${changed}")
run("building the consumer again" ${CMAKE_COMMAND} --build ${consumer_build})
file(READ ${generated}/ItemFile.h header)
if(NOT header MATCHES "kAddedOffset = 20;")
  message(FATAL_ERROR "the changed declaration was not generated again")
endif()

# Run from a directory that holds no engine, with no library path set: the
# engine must come from the installation through the library's lookup.
# AddressSanitizer's dlopen interceptor makes the sanitizer runtime the
# caller, so the library's run path is not searched; sanitizer builds name
# the library directory instead and still check which engine answered.
set(engine ${prefix}/lib/libTavorenDrv.so)
set(library_path --unset=LD_LIBRARY_PATH)
if("${CXX_FLAGS} ${LINKER_FLAGS}" MATCHES "-fsanitize=[^ ]*address")
  set(library_path LD_LIBRARY_PATH=${prefix}/lib)
  message(STATUS "AddressSanitizer build: the engine is found through LD_LIBRARY_PATH")
endif()
run("the consumer (CMake package)"
    ${CMAKE_COMMAND} -E env ${library_path}
    ${consumer_build}/consumer ${engine})
message(STATUS "CMake package consumer:\n${run_output}")
if(NOT run_output MATCHES "consumer: all good")
  message(FATAL_ERROR "the consumer did not finish")
endif()

# ---- pkg-config -----------------------------------------------------------
if(NOT PKG_CONFIG)
  message(STATUS "pkg-config not found: the .pc file is not tried")
  return()
endif()
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run("pkg-config --modversion" ${PKG_CONFIG} --modversion tavoren-fileio)
string(STRIP "${run_output}" version)
run("pkg-config --cflags" ${PKG_CONFIG} --cflags tavoren-fileio)
separate_arguments(pc_cflags UNIX_COMMAND "${run_output}")
run("pkg-config --libs" ${PKG_CONFIG} --libs tavoren-fileio)
separate_arguments(pc_libs UNIX_COMMAND "${run_output}")
run("pkg-config --variable=enginedir" ${PKG_CONFIG} --variable=enginedir tavoren-fileio)
string(STRIP "${run_output}" enginedir)
if(NOT EXISTS ${enginedir}/libTavorenDrv.so)
  message(FATAL_ERROR "pkg-config's enginedir ${enginedir} holds no engine")
endif()

separate_arguments(extra_cxx UNIX_COMMAND "${CXX_FLAGS}")
separate_arguments(extra_ld UNIX_COMMAND "${LINKER_FLAGS}")
set(pc_consumer ${WORK_DIR}/consumer-pkgconfig)
# The classes the CMake build generated, compiled the pkg-config way.
run("compiling the consumer with pkg-config"
    ${CXX_COMPILER} -std=c++20 ${extra_cxx} ${pc_cflags} -I${generated}
    ${consumer_sources}/main.cpp ${generated}/ItemFile.cpp -o ${pc_consumer}
    ${extra_ld} ${pc_libs} -Wl,-rpath,${prefix}/lib)
run("the consumer (pkg-config)"
    ${CMAKE_COMMAND} -E env ${library_path} ${pc_consumer} ${engine})
message(STATUS "pkg-config ${version} consumer:\n${run_output}")
if(NOT run_output MATCHES "consumer: all good")
  message(FATAL_ERROR "the pkg-config consumer did not finish")
endif()
