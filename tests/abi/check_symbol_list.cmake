cmake_minimum_required(VERSION 3.20)
# Compares the defined dynamic symbols of LIBRARY ("<kind> <name>" per line, as nm writes
# them) with the EXPECTED file, line for line.
execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE nm_output
                RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[0-9a-f]+ [A-Za-z] [^\n]+" lines "${nm_output}")
set(exported)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-f]+ " "" entry "${line}")
  list(APPEND exported "${entry}")
endforeach()
list(SORT exported)
file(STRINGS ${EXPECTED} expected)
list(SORT expected)
if(NOT exported STREQUAL expected)
  set(extra ${exported})
  list(REMOVE_ITEM extra ${expected})
  set(absent ${expected})
  list(REMOVE_ITEM absent ${exported})
  message(FATAL_ERROR "libvelmora's exported symbols differ from ${EXPECTED}\n"
                      "  exported but not in the list: ${extra}\n"
                      "  in the list but not exported: ${absent}\n"
                      "Update the list only when the change of the interface is meant.")
endif()
list(LENGTH exported count)
message(STATUS "${count} exported symbols match ${EXPECTED}")
