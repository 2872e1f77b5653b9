# A broken manifest line or source must stop the build with a message that
# names the fault, and never crash. Each case runs in its own small art folder.
cmake_minimum_required(VERSION 3.25)
set(good_svg "<svg xmlns='http://www.w3.org/2000/svg' width=\"8\" height=\"8\"><rect width='8' height='8'/></svg>")

# case name | manifest lines (\n-separated) | source x.svg text ("" = the good one) | expected message
set(cases
  "short line|client 1.png 8 8|expected <set> <file> <width> <height> <cells> <sources>"
  "unknown set|desktop 1.png 8 8 1 x.svg|unknown set 'desktop'"
  "zero width|client 1.png 0 8 1 x.svg|width '0' of 1.png is not a whole number"
  "cells do not divide|client 1.png 8 8 3 x.svg|width 8 of 1.png is not 3 whole cells"
  "animation of one frame|client 1.gif 8 8 1 x.svg|needs at least 2 frames"
  "missing source|client 1.png 8 8 1 nothing.svg|source nothing.svg of 1.png does not exist"
  "path out of the folder|client ../1.png 8 8 1 x.svg|bad output name '../1.png'"
  "source out of the folder|client 1.png 8 8 1 ../x.svg|bad source '../x.svg'"
  "unknown option|client 1.png 8 8 1 x.svg colour=red|unknown option 'colour=red'"
  "region outside|client 1.png 8 8 - x.svg regions=0,0,9,8|region '0,0,9,8' lies outside 1.png"
  "regions missing|client 1.png 8 8 - x.svg|has cells '-' but no regions="
  "sources for cells|client 1.png 8 8 2 x.svg,x.svg,x.svg|has 3 sources for 2 cells"
  "twice|client 1.png 8 8 1 x.svg\nclient 1.png 8 8 1 x.svg|client/1.png is listed twice"
  "line number|# comment\n\nclient 1.png 8 8 1 x.svg\nclient 2.png 8|manifest.txt:4: expected"
  "not an SVG|client 1.png 8 8 1 x.svg|<svg width=\"8\" height=\"8\"><rect|art: client/1.png: rendering x.svg failed"
  "no root element|client 1.png 8 8 1 x.svg|hello|x.svg has no <svg> element"
  "size differs|client 1.png 10 8 1 x.svg||x.svg is 8x8, the picture needs 10x8"
  "no pixel size|client 1.png 8 8 1 x.svg|<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 8 8'/>|no whole-pixel width"
  "cell beyond the strip|client 1.png 4 8 1 x.svg[2]||not a strip of 4x8 cells with a cell 2"
)

set(failures "")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(LENGTH parts n)
  list(GET parts 0 title)
  list(GET parts 1 lines)
  if(n EQUAL 4)
    list(GET parts 2 svg)
    list(GET parts 3 expected)
  else()
    set(svg "")
    list(GET parts 2 expected)
  endif()
  if(svg STREQUAL "")
    set(svg "${good_svg}")
  endif()
  string(REPLACE "\\n" "\n" lines "${lines}")
  set(dir "${ART_WORK}/${index}")
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}/cmake")
  file(COPY "${ART_DIR}/cmake/Manifest.cmake" "${ART_DIR}/cmake/Render.cmake" DESTINATION "${dir}/cmake")
  file(WRITE "${dir}/manifest.txt" "${lines}\n")
  file(WRITE "${dir}/x.svg" "${svg}")
  # Reading the manifest as the build does, then rendering every line.
  file(WRITE "${dir}/drive.cmake" "
cmake_minimum_required(VERSION 3.25)
include(${dir}/cmake/Manifest.cmake)
art_read_manifest(${dir}/manifest.txt entries)
foreach(entry IN LISTS entries)
  execute_process(COMMAND \${CMAKE_COMMAND} -DART_DIR=${dir} -DART_OUT=${dir}/out \"-DART_ENTRY=\${entry}\"
                          -DART_RSVG=${ART_RSVG} -DART_CONVERT=${ART_CONVERT} -P ${dir}/cmake/Render.cmake
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR \"render stopped\")
  endif()
endforeach()
")
  execute_process(COMMAND ${CMAKE_COMMAND} -P "${dir}/drive.cmake" RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  string(REGEX REPLACE "[ \t\r\n]+" " " out "${out}")  # CMake wraps long messages
  string(FIND "${out}" "${expected}" found)
  if(rc EQUAL 0)
    list(APPEND failures "${title}: accepted")
  elseif(NOT rc EQUAL 1)
    list(APPEND failures "${title}: ended with '${rc}' instead of a clean failure")
  elseif(found EQUAL -1)
    list(APPEND failures "${title}: message lacks '${expected}': ${out}")
  endif()
  math(EXPR index "${index} + 1")
endforeach()

if(failures)
  string(REPLACE ";" "\n  " failures "${failures}")
  message(FATAL_ERROR "bad input not refused as it should be:\n  ${failures}")
endif()
message(STATUS "${index} kinds of bad input refused with a clear message")
file(REMOVE_RECURSE "${ART_WORK}")
