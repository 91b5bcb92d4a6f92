# Include direction: a folder includes only itself and folders below it.
#
#   cmake -DSOURCE_DIR=<repository> -P cmake/CheckIncludes.cmake
#
# Fails with every include that runs upward or sideways, and with any source
# in a folder that belongs to no layer. The layers, from the bottom, are the
# ones docs/architecture.md draws; keep the two in step.
#
# Library: record/codecs (the field codecs and code pages, a leaf library that
# the engine links too); platform; bridge and record (siblings: neither
# includes the other);
# descriptors; files; eval; views. Above the library: declarations (the
# declaration-file loader and generator), then tools (the tavoren tool).
#
# Engine: core; catalog; expr; driver (the interface every driver sees);
# drivers/text (what the text-file drivers share); drivers/<name> (siblings);
# drivers (the registry of all of them); files; views; session; entry. From the library the engine includes only the wire
# header and the field codecs.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckIncludes: pass -DSOURCE_DIR=<repository>")
endif()

set(library_layers record/codecs platform "bridge|record" descriptors files eval views declarations tools)
set(engine_layers core catalog expr driver drivers/text "drivers/*" drivers files views session entry)
# What the engine may see of the library (regular expressions on the include).
set(engine_library_includes "^bridge/TavWire\\.h$" "^bridge/TavorenDrv\\.h$" "^record/codecs/")

# Known upward includes, each with the reason it is still there; an entry is
# "<source>|<include folder>". Remove the entry with the include.
set(known_exceptions
    # The thread's engine context holds the evaluator's name tables and
    # bound functions, and files/ reaches the context through this header.
    "bridge/CLegacyEvaluate.h|eval")

# Sets <out_rank> to the position of <unit> in <layers> (-1 when it is in
# none) and <out_group> to the layer entry it matched.
function(layer_rank layers unit out_rank out_group)
  set(rank 0)
  foreach(layer IN LISTS layers)
    string(REPLACE "|" ";" members "${layer}")
    foreach(member IN LISTS members)
      if(member MATCHES "^(.*)/\\*$")
        if(unit MATCHES "^${CMAKE_MATCH_1}/[^/]+$")
          set(${out_rank} ${rank} PARENT_SCOPE)
          set(${out_group} "${layer}" PARENT_SCOPE)
          return()
        endif()
      elseif(unit STREQUAL member)
        set(${out_rank} ${rank} PARENT_SCOPE)
        set(${out_group} "${layer}" PARENT_SCOPE)
        return()
      endif()
    endforeach()
    math(EXPR rank "${rank} + 1")
  endforeach()
  set(${out_rank} -1 PARENT_SCOPE)
  set(${out_group} "" PARENT_SCOPE)
endfunction()

# The engine unit of a path below engine/: its first folder, or
# drivers/<name> for a driver's own folder.
function(engine_unit relative out)
  if(relative MATCHES "^drivers/([^/]+)/")
    set(${out} "drivers/${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(relative MATCHES "^([^/]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

set(violations "")

# Checks one include of a source; appends what is wrong to `violations`.
function(check_include source unit layers include_unit include)
  if(include_unit STREQUAL unit)
    return()
  endif()
  layer_rank("${layers}" "${unit}" source_rank source_group)
  layer_rank("${layers}" "${include_unit}" include_rank include_group)
  if(include_rank EQUAL -1)
    list(APPEND violations "${source}: includes ${include}, which is in no layer")
  elseif(include_rank GREATER source_rank)
    list(APPEND violations "${source}: includes ${include}, a layer above its own")
  elseif(include_rank EQUAL source_rank)
    list(APPEND violations "${source}: includes ${include}, a sibling of its own layer")
  endif()
  set(violations "${violations}" PARENT_SCOPE)
endfunction()

set(library_folders platform bridge record descriptors files eval views declarations tools)
foreach(folder IN LISTS library_folders ITEMS engine)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h
       ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    if(folder STREQUAL "engine")
      string(REGEX REPLACE "^engine/" "" relative "${source}")
      engine_unit("${relative}" unit)
      layer_rank("${engine_layers}" "${unit}" rank group)
      if(rank EQUAL -1)
        list(APPEND violations "${source}: its folder is in no engine layer")
        continue()
      endif()
    elseif(source MATCHES "^record/codecs/")
      set(unit record/codecs)
    else()
      set(unit ${folder})
    endif()
    file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "\"([^\"]+)\"")
        continue()
      endif()
      set(include "${CMAKE_MATCH_1}")
      if(NOT include MATCHES "^([^/]+)/")
        continue()  # a header of the system or a package, not one of ours
      endif()
      set(top "${CMAKE_MATCH_1}")
      list(FIND known_exceptions "${source}|${top}" known)
      if(NOT known EQUAL -1)
        continue()
      endif()
      if(folder STREQUAL "engine")
        if(top STREQUAL "engine")
          string(REGEX REPLACE "^engine/" "" included "${include}")
          engine_unit("${included}" include_unit)
          check_include("${source}" "${unit}" "${engine_layers}" "${include_unit}" "${include}")
        elseif(top IN_LIST library_folders)
          set(allowed FALSE)
          foreach(pattern IN LISTS engine_library_includes)
            if(include MATCHES "${pattern}")
              set(allowed TRUE)
            endif()
          endforeach()
          if(NOT allowed)
            list(APPEND violations
                 "${source}: includes ${include}; the engine sees only the wire header and the codecs")
          endif()
        endif()
      elseif(top STREQUAL "engine")
        list(APPEND violations "${source}: includes ${include}; the library never sees the engine")
      elseif(include MATCHES "^record/codecs/")
        check_include("${source}" "${unit}" "${library_layers}" "record/codecs" "${include}")
      elseif(top IN_LIST library_folders)
        check_include("${source}" "${unit}" "${library_layers}" "${top}" "${include}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(LENGTH violations count)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "${count} include(s) against the layer order:\n  ${text}\n"
                      "A folder includes only folders below it (docs/architecture.md).")
endif()
message(STATUS "include direction: every include runs downward")
