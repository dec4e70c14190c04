# cmake -DROOT=<source tree> -P CheckViewIncludes.cmake
#
# Holds the views to their shape: a view room (a folder OrvelVideo/<name>ui/,
# or the editor's kit OrvelVideo/editorkit/) includes no other workspace's
# view room, and no view room includes the render engine or its pipeline
# (OrvelVideo/render/engine/, OrvelVideo/render/pipeline/, RenderEngine.h):
# views read models and services, and never each other. Every crossing is
# named as <file>:<line>: <include>, and the script fails when there is one.
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "CheckViewIncludes: give the source tree as -DROOT=<dir>")
endif()
file(GLOB rooms LIST_DIRECTORIES true RELATIVE ${ROOT}/OrvelVideo ${ROOT}/OrvelVideo/*)
set(view_rooms)
foreach(room ${rooms})
  if(IS_DIRECTORY ${ROOT}/OrvelVideo/${room} AND (room MATCHES "ui$" OR room STREQUAL "editorkit"))
    list(APPEND view_rooms ${room})
  endif()
endforeach()
if(NOT view_rooms)
  message(FATAL_ERROR "CheckViewIncludes: no view room under ${ROOT}/OrvelVideo")
endif()

set(crossings 0)
set(files_read 0)
foreach(room ${view_rooms})
  file(GLOB_RECURSE sources ${ROOT}/OrvelVideo/${room}/*.h ${ROOT}/OrvelVideo/${room}/*.cpp)
  foreach(source ${sources})
    math(EXPR files_read "${files_read} + 1")
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    file(STRINGS ${source} all_lines)
    file(RELATIVE_PATH shown ${ROOT} ${source})
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" included "${line}")
      # The room an include names, whether written from the source tree's
      # root or relative to the file.
      string(REGEX REPLACE "^(\\.\\./)+" "" path "${included}")
      string(REGEX REPLACE "^OrvelVideo/" "" path "${path}")
      set(why "")
      if(path MATCHES "^render/(engine|pipeline)/" OR included MATCHES "(^|/)RenderEngine\\.h$")
        set(why "the render engine")
      elseif(path MATCHES "^([A-Za-z0-9_]+)/")
        set(target_room ${CMAKE_MATCH_1})
        # Every view room may read the kit; the kit reads no view room.
        if(NOT target_room STREQUAL room AND target_room IN_LIST view_rooms AND NOT target_room STREQUAL "editorkit")
          set(why "another view room")
        endif()
      endif()
      if(why)
        list(FIND all_lines "${line}" index)
        math(EXPR number "${index} + 1")
        message("${shown}:${number}: includes ${why}: ${included}")
        math(EXPR crossings "${crossings} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
if(crossings GREATER 0)
  message(FATAL_ERROR "${crossings} include(s) cross the views' rooms (see the README's map of the rooms)")
endif()
list(JOIN view_rooms ", " shown_rooms)
message("The views' includes keep to their rooms: ${files_read} files of ${shown_rooms}")
