cmake_minimum_required(VERSION 3.20)
# Compares the dynamic symbols of LIBRARY with the EXPECTED list and with the functions
# that HEADER declares.
execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE nm_output
                RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[0-9a-f]+ [TWVDBR] [^\n]+" lines "${nm_output}")
set(exported)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-f]+ [TWVDBR] " "" name "${line}")
  list(APPEND exported ${name})
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/compare_exports.cmake)
velmora_compare_exports("${exported}")

execute_process(COMMAND readelf -d ${LIBRARY} OUTPUT_VARIABLE dynamic)
if(NOT dynamic MATCHES "SONAME\\)[^\n]*\\[${SONAME}\\]")
  message(FATAL_ERROR "SONAME is not ${SONAME}")
endif()
list(LENGTH exported count)
message(STATUS "${count} exported symbols match the header and the export lists")
