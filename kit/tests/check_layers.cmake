# The kit's folders are layers. A file in one may include headers of its own
# folder and of the folders before it in KIT_LAYERS, never of one after it, and
# never the umbrella header kit/UIlib.h. Run: cmake -DKIT_DIR=<kit folder> -P check_layers.cmake
#
#   core      strings, attributes, the log, event and notification records, resource bytes
#   render    drawing, fonts, pictures, and the window resources they are drawn with
#   native    window records and the HWND functions, the backend interface
#   host      the backends: headless, GTK (they see windows only through native)
#   controls  the controls and the paint manager that owns them
#   layout    XML to controls
#   window    WindowImplBase, which builds windows from XML
set(KIT_LAYERS core render native host controls layout window)

if(NOT KIT_DIR)
  get_filename_component(KIT_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

set(problems "")
set(checked 0)
foreach(layer IN LISTS KIT_LAYERS)
  list(FIND KIT_LAYERS ${layer} level)
  file(GLOB_RECURSE files RELATIVE ${KIT_DIR}
       ${KIT_DIR}/include/kit/${layer}/*.h ${KIT_DIR}/src/${layer}/*.h ${KIT_DIR}/src/${layer}/*.cpp)
  foreach(file IN LISTS files)
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${KIT_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]kit/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" header "${line}")
      if(header STREQUAL "kit/UIlib.h")
        string(APPEND problems "  ${file} includes \"${header}\" (the whole kit; include the headers it needs)\n")
        continue()
      endif()
      string(REGEX MATCH "^kit/([^/]+)/" prefix "${header}")
      set(target ${CMAKE_MATCH_1})
      list(FIND KIT_LAYERS "${target}" target_level)
      if(target_level EQUAL -1)
        string(APPEND problems "  ${file} includes \"${header}\" (no kit layer of that name)\n")
      elseif(target_level GREATER level)
        string(APPEND problems "  ${file} includes \"${header}\" (${target} is above ${layer})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

# Every source belongs to a layer: a folder missing from the list is not checked.
file(GLOB src_folders LIST_DIRECTORIES true RELATIVE ${KIT_DIR}/src ${KIT_DIR}/src/*)
file(GLOB include_folders LIST_DIRECTORIES true RELATIVE ${KIT_DIR}/include/kit ${KIT_DIR}/include/kit/*)
foreach(folder IN LISTS src_folders include_folders)
  if(IS_DIRECTORY ${KIT_DIR}/src/${folder} OR IS_DIRECTORY ${KIT_DIR}/include/kit/${folder})
    list(FIND KIT_LAYERS ${folder} found)
    if(found EQUAL -1)
      string(APPEND problems "  folder ${folder} is in no layer (add it to KIT_LAYERS in this script)\n")
    endif()
  endif()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "kit layers: no sources found under ${KIT_DIR}")
endif()
if(problems)
  string(REPLACE ";" " -> " order "${KIT_LAYERS}")
  message(FATAL_ERROR "kit layers (${order}): a folder includes one above it\n${problems}")
endif()
message(STATUS "kit layers: ${checked} files include only their own layer and those below")
