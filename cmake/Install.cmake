# Install rules and package files. `cmake --install <build> --prefix <dir>`
# puts into the prefix:
#
#   lib/libtavoren_fileio.so*      the library
#   lib/libtavoren_codecs.a        the field codecs
#   lib/libtavoren_declarations.a  declaration files and the generator
#   lib/libTavorenDrv.so           the driver engine module
#   bin/tavoren                    the tool (gen and the data subcommands)
#   include/tavoren/<module>/*.h   the public headers, by module folder as in
#                                  the source tree ("files/CFile.h")
#   lib/cmake/TavorenFileio/       find_package(TavorenFileio): Tavoren::fileio,
#                                  Tavoren::codecs, Tavoren::declarations,
#                                  Tavoren::tavoren and
#                                  tavoren_add_declarations()
#   lib/pkgconfig/tavoren-fileio.pc
#
# A program looks for the engine in its own directory first, then in the
# process, then by the bare module name through the system's library search
# path. The installed library carries the run path $ORIGIN, and a bare-name
# load searches the run path of the library that asks, so a program linked
# against the installed library finds the engine beside it without any
# environment setting. Programs that want their own engine copy it next to
# their executable (TavorenFileio_ENGINE_MODULE names the installed one).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The include directory is the one the targets' install interface names.
set(TAVOREN_INSTALL_INCLUDEDIR include/tavoren)
set(TAVOREN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/TavorenFileio)
set(TAVOREN_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set_target_properties(tavoren_fileio PROPERTIES EXPORT_NAME fileio INSTALL_RPATH "$ORIGIN")
set_target_properties(tavoren_codecs PROPERTIES EXPORT_NAME codecs)
# The headers need C++20; a consumer gets it from the target.
target_compile_features(tavoren_fileio INTERFACE cxx_std_20)

# The tool's data commands run on the shared library, found beside the engine.
set_target_properties(tavoren PROPERTIES EXPORT_NAME tavoren
                      INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")

set_target_properties(tavoren_declarations PROPERTIES EXPORT_NAME declarations)

install(TARGETS tavoren_fileio tavoren_codecs tavoren_declarations tavoren
        EXPORT TavorenFileioTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The module folders' headers (record/ brings record/codecs/ along).
foreach(module IN LISTS TAVOREN_MODULES ITEMS declarations)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${module}
          DESTINATION ${TAVOREN_INSTALL_INCLUDEDIR}
          FILES_MATCHING PATTERN "*.h")
endforeach()

set(TAVOREN_ENGINE_INSTALLED OFF)
if(TARGET TavorenDrv)
  # A run-time module, not a link dependency: it stays out of the export set.
  install(TARGETS TavorenDrv LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  set(TAVOREN_ENGINE_INSTALLED ON)
endif()

install(EXPORT TavorenFileioTargets
        NAMESPACE Tavoren::
        FILE TavorenFileioTargets.cmake
        DESTINATION ${TAVOREN_INSTALL_CMAKEDIR})

set(TAVOREN_ENGINE_MODULE_DIR ${CMAKE_INSTALL_LIBDIR})
configure_package_config_file(
    ${PROJECT_SOURCE_DIR}/cmake/TavorenFileioConfig.cmake.in
    ${PROJECT_BINARY_DIR}/package/TavorenFileioConfig.cmake
    INSTALL_DESTINATION ${TAVOREN_INSTALL_CMAKEDIR}
    PATH_VARS TAVOREN_ENGINE_MODULE_DIR)
# 0.x releases promise nothing across minor versions.
write_basic_package_version_file(
    ${PROJECT_BINARY_DIR}/package/TavorenFileioConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/TavorenFileioConfig.cmake
              ${PROJECT_BINARY_DIR}/package/TavorenFileioConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/TavorenDeclarations.cmake
        DESTINATION ${TAVOREN_INSTALL_CMAKEDIR})

# The .pc file finds its prefix from its own place, so the installed tree can
# be moved and `--prefix` at install time needs no second configure.
file(RELATIVE_PATH TAVOREN_PC_TO_PREFIX
     ${CMAKE_INSTALL_PREFIX}/${TAVOREN_INSTALL_PKGCONFIGDIR} ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TAVOREN_PC_TO_PREFIX "${TAVOREN_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/tavoren-fileio.pc.in
               ${PROJECT_BINARY_DIR}/package/tavoren-fileio.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/tavoren-fileio.pc
        DESTINATION ${TAVOREN_INSTALL_PKGCONFIGDIR})
