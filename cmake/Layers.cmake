# The folders of the program, lowest first, and the folders each may include besides its own. A folder uses
# only folders above it in this table; the build refuses any other include (cmake/CheckIncludes.cmake).
#   platform     the platform's core: the plain service interfaces, files, the settings store, text
#   helpers      the small helpers the editor and the clean-up tool share
#   chess        position, moves, PGN and EPD: the standard library and the plain platform only, no Qt
#   platform/qt  the platform's services on Qt: dialogs, printing, clipboard, help, graphics
#   gif          the GIF codec
#   board        the board control, the diagram file and the board's text forms
#   app          the editor's windows (its folders, lowest first: app/CMakeLists.txt)
#   wipsel       the clean-up tool
set(DRAVIK_LAYERS
  "platform="
  "helpers=platform"
  "chess=helpers,platform"
  "platform/qt=platform"
  "gif=platform/qt,helpers,platform"
  "board=gif,chess,helpers,platform/qt,platform"
  "app=board,gif,chess,helpers,platform/qt,platform"
  "wipsel=helpers,platform")
foreach(layer IN LISTS DRAVIK_LAYERS)
  string(REPLACE "=" ";" parts "${layer}")
  list(GET parts 0 name)
  list(LENGTH parts n)
  set(uses "")
  if(n GREATER 1)
    list(GET parts 1 uses)
  endif()
  string(REPLACE "," ";" uses "${uses}")
  set_property(GLOBAL PROPERTY DRAVIK_USES_${name} "${uses}")
endforeach()

# dravik_check_includes(<target> <folder> [DIRS <paths>...] [USES <folders>...]): before <target> is built,
# the includes of the .cpp and .h files in DIRS (default: the current source folder) must name <folder> or the
# folders it may use: those of the table, or USES where given.
function(dravik_check_includes target folder)
  cmake_parse_arguments(C "" "" "DIRS;USES" ${ARGN})
  if(DEFINED C_USES)
    set(uses ${C_USES})
  else()
    get_property(uses GLOBAL PROPERTY DRAVIK_USES_${folder})
  endif()
  if(NOT C_DIRS)
    set(C_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(sources "")
  foreach(dir IN LISTS C_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  set(list ${CMAKE_CURRENT_BINARY_DIR}/${target}.includes)
  string(REPLACE ";" "\n" files "${sources}")
  file(WRITE ${list}.txt "${files}\n")
  string(REPLACE ";" "," usesArg "${uses}")
  add_custom_command(OUTPUT ${list}.stamp
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${folder} -DALLOWED=${usesArg} -DFILES=${list}.txt -DSTAMP=${list}.stamp
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckIncludes.cmake
    DEPENDS ${sources} ${CMAKE_SOURCE_DIR}/cmake/CheckIncludes.cmake
    COMMENT "Checking the includes of ${folder}" VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${list}.stamp)
  add_dependencies(${target} ${target}_includes)
endfunction()
