# Include roots. No target has the repository root on its include path: an include is
# spelled by the folder it comes from ("sim/embedded_reader.h", "codecs/frame/crc.h"), and a
# target sees only its own folders and those of what it links. A top-level folder is offered
# as a view: a directory in the build tree that holds one link to it, so that adding the view
# makes that folder, and nothing beside it, reachable under its own name.
#
# velmora_include_view(<target> <PUBLIC|PRIVATE|INTERFACE> <folder> [HEADERS <header>...]):
# <folder> is a path from the repository root ("gateway", "codecs/frame"). With HEADERS the
# view holds links to those headers of the folder only ("sim" HEADERS embedded_reader.h), so
# the target reaches what it may use and no other file of that folder.
function(velmora_include_view target scope folder)
  cmake_parse_arguments(PARSE_ARGV 3 view "" "" "HEADERS")
  string(REPLACE "/" "_" view_name "${folder}")
  if(view_HEADERS)
    string(REPLACE ";" "_" header_names "${view_HEADERS}")
    string(MD5 header_hash "${header_names}")
    string(SUBSTRING ${header_hash} 0 8 header_hash)
    set(view_root ${PROJECT_BINARY_DIR}/include-views/${view_name}-${header_hash})
    foreach(header IN LISTS view_HEADERS)
      set(view_link ${view_root}/${folder}/${header})
      if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${folder}/${header})
        message(FATAL_ERROR "velmora_include_view: ${folder}/${header} does not exist")
      endif()
      if(NOT EXISTS ${view_link})
        get_filename_component(view_parent ${view_link} DIRECTORY)
        file(MAKE_DIRECTORY ${view_parent})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder}/${header} ${view_link} SYMBOLIC)
      endif()
    endforeach()
  else()
    set(view_root ${PROJECT_BINARY_DIR}/include-views/${view_name})
    set(view_link ${view_root}/${folder})
    if(NOT EXISTS ${view_link})
      get_filename_component(view_parent ${view_link} DIRECTORY)
      file(MAKE_DIRECTORY ${view_parent})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${view_link} SYMBOLIC)
    endif()
  endif()
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${view_root}>)
endfunction()
