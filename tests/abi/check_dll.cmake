cmake_minimum_required(VERSION 3.20)
# Windows: the export table of the DLL LIBRARY names exactly the EXPECTED list (C-linkage
# functions plain, the C++-linkage link functions under their Itanium-decorated names, as
# MinGW decorates them), every function HEADER declares is among them, and the DLL imports
# system DLLs only, so that it is one file to copy beside a program.
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${LIBRARY}")
endif()

string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(([ \t]+\\[ *[0-9]+\\] [^\n]+\n)*)" table
       "${dump}")
# The table's lines are "\t[   n] Name"; square brackets would group list items, so the
# names are cut out of the table text in one replace.
string(REGEX REPLACE "[ \t]*\\[ *[0-9]+\\] ([^\n]+)\n" "\\1;" exported "${CMAKE_MATCH_1}")
list(FILTER exported EXCLUDE REGEX "^$")
include(${CMAKE_CURRENT_LIST_DIR}/compare_exports.cmake)
velmora_compare_exports("${exported}")

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
set(system_dlls kernel32.dll msvcrt.dll ws2_32.dll setupapi.dll advapi32.dll user32.dll)
foreach(import IN LISTS imports)
  string(REGEX REPLACE "^DLL Name: " "" dll "${import}")
  string(TOLOWER "${dll}" dll)
  if(NOT dll IN_LIST system_dlls AND NOT dll MATCHES "^api-ms-win-")
    message(FATAL_ERROR "the DLL imports ${dll}, which is not a system DLL")
  endif()
endforeach()
list(LENGTH exported count)
message(STATUS "${count} DLL exports match the header and the export lists; imports: ${imports}")
