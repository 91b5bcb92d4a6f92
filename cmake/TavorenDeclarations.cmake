# tavoren_add_declarations(<target> <declaration.toml>... [NAMESPACE <ns>] [PUBLIC])
#
# Generates the classes of each declaration file at build time with
# `tavoren gen`, adds their sources to <target> and their directory to its
# include path, so the target includes "CustomerFile.h" and so on (PUBLIC:
# the targets that link <target> too). A changed
# declaration (or a rebuilt tool) generates again; classes whose text is
# unchanged keep their time stamps, so their users are not rebuilt.
#
# The names of the generated files come from the labels of the declaration's
# [[file]] and [[view]] tables, read when CMake configures (a changed
# declaration configures again). Each such table gives its label on a line
# of its own: label = "Customer" (or 'Customer').
#
# The tool is the `tavoren` target of the build tree, or the installed
# Tavoren::tavoren.

# The classes a declaration file gives, as file names.
function(_tavoren_declared_outputs declaration out_var)
  file(READ ${declaration} text)
  # Brackets and semicolons would change how CMake splits the text into
  # lines, so they are replaced before the split.
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "<" text "${text}")
  string(REPLACE "]" ">" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(kind "")
  set(outputs "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*<<[ \t]*(file|view)[ \t]*>>")
      set(kind ${CMAKE_MATCH_1})
    elseif(line MATCHES "^[ \t]*<")
      set(kind "")
    elseif(kind AND line MATCHES "^[ \t]*label[ \t]*=[ \t]*[\"']([A-Za-z_][A-Za-z0-9_]*)[\"']")
      if(kind STREQUAL "file")
        list(APPEND outputs ${CMAKE_MATCH_1}File.h ${CMAKE_MATCH_1}File.cpp)
      else()
        list(APPEND outputs ${CMAKE_MATCH_1}View.h ${CMAKE_MATCH_1}View.cpp)
      endif()
      set(kind "")
    endif()
  endforeach()
  if(NOT outputs)
    message(FATAL_ERROR "${declaration}: no [[file]] or [[view]] table with a label line")
  endif()
  set(${out_var} ${outputs} PARENT_SCOPE)
endfunction()

function(tavoren_add_declarations target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "PUBLIC" "NAMESPACE" "")
  if(NOT ARG_NAMESPACE)
    set(ARG_NAMESPACE Declared)
  endif()
  if(TARGET tavoren)
    set(tool tavoren)
  elseif(TARGET Tavoren::tavoren)
    set(tool Tavoren::tavoren)
  else()
    message(FATAL_ERROR "tavoren_add_declarations: no tavoren tool (find_package(TavorenFileio))")
  endif()
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_declarations)
  foreach(declaration IN LISTS ARG_UNPARSED_ARGUMENTS)
    get_filename_component(path ${declaration} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(stem ${declaration} NAME_WE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    _tavoren_declared_outputs(${path} names)
    list(TRANSFORM names PREPEND ${out_dir}/ OUTPUT_VARIABLE outputs)
    set(stamp ${out_dir}/${stem}.generated)
    add_custom_command(
      OUTPUT ${stamp} ${outputs}
      COMMAND ${tool} gen ${path} -o ${out_dir} -n ${ARG_NAMESPACE} --expect ${names}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${path} ${tool}
      COMMENT "Generating the classes of ${declaration}"
      VERBATIM)
    target_sources(${target} PRIVATE ${outputs} ${stamp})
  endforeach()
  if(ARG_PUBLIC)
    target_include_directories(${target} PUBLIC ${out_dir})
  else()
    target_include_directories(${target} PRIVATE ${out_dir})
  endif()
endfunction()
