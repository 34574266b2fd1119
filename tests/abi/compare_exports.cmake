# The check both export tests share: the names a library exports (`exported`, a list) are
# exactly the EXPECTED list, every function HEADER declares is among them (C-linkage names
# plain, C++-linkage ones under their Itanium-decorated names), and every plain name
# exported is declared.
function(velmora_compare_exports exported)
  list(SORT exported)
  file(STRINGS ${EXPECTED} expected)
  list(SORT expected)
  if(NOT exported STREQUAL expected)
    set(extra ${exported})
    list(REMOVE_ITEM extra ${expected})
    set(absent ${expected})
    list(REMOVE_ITEM absent ${exported})
    message(FATAL_ERROR "exported symbols differ from the export lists\n"
                        "  exported but not listed: ${extra}\n"
                        "  listed but not exported: ${absent}")
  endif()

  # HEADER is the C interface's header; READER_HEADER and EPC_HEADER, when given, the reader
  # API's and the EPC codec's.
  file(READ ${HEADER} header)
  foreach(other IN ITEMS READER_HEADER EPC_HEADER)
    if(DEFINED ${other})
      file(READ ${${other}} other_header)
      string(APPEND header "\n${other_header}")
    endif()
  endforeach()
  string(REGEX MATCHALL "VELMORA_API [^;(){}\n]*[ *]([A-Za-z_][A-Za-z0-9_]*)\\(" declarations
         "${header}")
  set(declared)
  foreach(declaration IN LISTS declarations)
    string(REGEX REPLACE ".*[ *]([A-Za-z_][A-Za-z0-9_]*)\\($" "\\1" name "${declaration}")
    list(APPEND declared ${name})
  endforeach()
  foreach(name IN LISTS declared)
    string(LENGTH ${name} length)
    if(NOT name IN_LIST exported AND NOT exported MATCHES "(^|;)_Z${length}${name}[A-Za-z]")
      message(FATAL_ERROR "declared in the header but not exported: ${name}")
    endif()
  endforeach()
  foreach(name IN LISTS exported)
    if(NOT name MATCHES "^_Z" AND NOT name IN_LIST declared)
      message(FATAL_ERROR "exported but not declared in the header: ${name}")
    endif()
  endforeach()
endfunction()
