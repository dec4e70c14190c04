# cmake -DCHECK=<CheckViewIncludes.cmake> -DWORK=<scratch folder> -P CheckViewIncludesTest.cmake
#
# Runs the views' include check on a tree with one include of each kind the
# rooms forbid beside includes they allow, then on the same tree without the
# forbidden ones.
cmake_minimum_required(VERSION 3.25)

function(write_source path)
  list(JOIN ARGN "\n" text)
  file(WRITE ${WORK}/${path} "#pragma once\n\n${text}\n")
endfunction()

function(run_check result output)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -P ${CHECK}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result} ${code} PARENT_SCOPE)
  set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
# What the rooms allow: a view room's own headers, the kit, models, media
# and render rooms other than the engine and its pipeline; the kit reads
# models too; a folder that is no view room (the photo window's assembly)
# may include views.
write_source(OrvelVideo/photoui/Allowed.cpp
  "#include \"OrvelVideo/photoui/Own.h\""
  "#include \"OrvelVideo/editorkit/EditorTheme.h\""
  "#include \"OrvelVideo/photomodel/EditorModel.h\""
  "#include \"OrvelVideo/render/sources/RenderSource.h\""
  "#include <QWidget>")
write_source(OrvelVideo/editorkit/Allowed.h "#include \"OrvelVideo/library/LibraryModel.h\"")
write_source(OrvelVideo/photowindow/Assembly.cpp
  "#include \"OrvelVideo/libraryui/LibraryView.h\""
  "#include \"OrvelVideo/photoui/ContentView.h\"")
write_source(OrvelVideo/videomodel/Model.cpp "#include \"OrvelVideo/render/engine/RenderEngine.h\"")

run_check(code out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "The check refused a tree whose includes keep to their rooms:\n${out}")
endif()

# One crossing of each kind, each on its own line after an allowed include.
set(crossings
  "OrvelVideo/photoui/Crossing.cpp:4: includes another view room: OrvelVideo/libraryui/LibraryView.h"
  "OrvelVideo/videoui/Crossing.h:4: includes the render engine: OrvelVideo/render/engine/HistogramMath.h"
  "OrvelVideo/libraryui/Crossing.cpp:4: includes the render engine: OrvelVideo/render/pipeline/EnginePreparation.h"
  "OrvelVideo/batchexportui/Crossing.cpp:4: includes another view room: ../videoui/FileReveal.h"
  "OrvelVideo/editorkit/Crossing.cpp:4: includes another view room: OrvelVideo/photoui/BusyIndicator.h"
  "OrvelVideo/videoui/Deeper/Crossing.cpp:4: includes the render engine: RenderEngine.h")
write_source(OrvelVideo/photoui/Crossing.cpp "#include \"OrvelVideo/editorkit/EditorTheme.h\""
  "#include \"OrvelVideo/libraryui/LibraryView.h\"")
write_source(OrvelVideo/videoui/Crossing.h "#include \"OrvelVideo/videoui/Own.h\""
  "#include <OrvelVideo/render/engine/HistogramMath.h>")
write_source(OrvelVideo/libraryui/Crossing.cpp "#include \"OrvelVideo/library/LibraryModel.h\""
  "#  include \"OrvelVideo/render/pipeline/EnginePreparation.h\"")
write_source(OrvelVideo/batchexportui/Crossing.cpp "#include \"OrvelVideo/batchexport/BatchExportModel.h\""
  "#include \"../videoui/FileReveal.h\"")
write_source(OrvelVideo/editorkit/Crossing.cpp "#include \"OrvelVideo/editorkit/EditorTheme.h\""
  "#include \"OrvelVideo/photoui/BusyIndicator.h\"")
write_source(OrvelVideo/videoui/Deeper/Crossing.cpp "#include \"OrvelVideo/media/ScopeReduction.h\""
  "#include \"RenderEngine.h\"")

run_check(code out)
if(code EQUAL 0)
  message(FATAL_ERROR "The check passed a tree with crossings:\n${out}")
endif()
foreach(crossing ${crossings})
  string(FIND "${out}" "${crossing}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "The check did not name \"${crossing}\":\n${out}")
  endif()
endforeach()
if(NOT out MATCHES "6 include\\(s\\) cross the views' rooms")
  message(FATAL_ERROR "The check counted other crossings than the six:\n${out}")
endif()
if(out MATCHES "Allowed|Assembly|Model\\.cpp")
  message(FATAL_ERROR "The check named an allowed include:\n${out}")
endif()
message("The check names each crossing and passes what the rooms allow")
