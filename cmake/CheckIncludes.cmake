# Fails when a file of one app folder includes a header of a folder it may not use.
#   cmake -DDIR=<folder path> -DALLOWED=<folder,folder,...> -DSTAMP=<file> -P CheckIncludes.cmake
# Only includes of the form "app/<folder>/..." are looked at; a folder may include its own headers and those
# of the folders in ALLOWED. STAMP is touched when every include is allowed.
cmake_minimum_required(VERSION 3.25)
file(GLOB files "${DIR}/*.cpp" "${DIR}/*.h")
string(REPLACE "," ";" allowed "${ALLOWED}")
set(wrong "")
foreach(file IN LISTS files)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]app/")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "app/([^/\">]+)/" found "${line}")
    if(NOT CMAKE_MATCH_1 IN_LIST allowed)
      string(APPEND wrong "\n  ${file}: ${line}")
    endif()
  endforeach()
endforeach()
if(wrong)
  message(FATAL_ERROR "These includes reach a folder that is not below (may use: ${ALLOWED}):${wrong}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
