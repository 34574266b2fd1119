cmake_minimum_required(VERSION 3.20)
# Runs velmora.exe (TOOL) with EMULATOR against the readers of host/wine_serial_peer, whose
# COM numbers VELMORA_WINE_SERIAL gives ("20=reader,21=split,22=silent").
if(NOT DEFINED ENV{VELMORA_WINE_SERIAL})
  message("SKIPPED: VELMORA_WINE_SERIAL is not set: run scripts/test-windows.sh")
  return()
endif()
string(REGEX MATCH "([0-9]+)=reader" _ "$ENV{VELMORA_WINE_SERIAL}")
set(reader ${CMAKE_MATCH_1})
string(REGEX MATCH "([0-9]+)=silent" _ "$ENV{VELMORA_WINE_SERIAL}")
set(silent ${CMAKE_MATCH_1})
if(NOT reader OR NOT silent)
  message(FATAL_ERROR "VELMORA_WINE_SERIAL names no reader or no silent port")
endif()

function(run_tool expected_result expected_output)
  execute_process(COMMAND ${EMULATOR} ${TOOL} ${ARGN} RESULT_VARIABLE result
                  OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 60)
  if(NOT result STREQUAL expected_result OR NOT output MATCHES "${expected_output}")
    message(FATAL_ERROR "velmora ${ARGN}: result ${result} (expected ${expected_result})\n"
                        "${output}\n(expected output matching: ${expected_output})")
  endif()
  message(STATUS "velmora ${ARGN}: ${result}")
endfunction()

run_tool(0 "Subcommands:" --help)
run_tool(0 "reader on COM${reader}\n.*address +0x00.*scan time +1\\.2 s"
         info --com ${reader})
run_tool(1 "no reader answered on COM${silent}" info --com ${silent})
