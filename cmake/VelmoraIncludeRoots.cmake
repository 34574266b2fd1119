# Include roots. No target has the repository root on its include path: an include is
# spelled by the folder it comes from ("sim/reader_link.h", "codecs/frame/crc.h"), and a
# target sees only its own folders and those of what it links. A top-level folder is offered
# as a view: a directory in the build tree that holds one link to it, so that adding the view
# makes that folder, and nothing beside it, reachable under its own name.
#
# velmora_include_view(<target> <PUBLIC|PRIVATE|INTERFACE> <folder>): <folder> is a path
# from the repository root ("gateway", "codecs/frame").
function(velmora_include_view target scope folder)
  string(REPLACE "/" "_" view_name "${folder}")
  set(view_root ${PROJECT_BINARY_DIR}/include-views/${view_name})
  set(view_link ${view_root}/${folder})
  if(NOT EXISTS ${view_link})
    get_filename_component(view_parent ${view_link} DIRECTORY)
    file(MAKE_DIRECTORY ${view_parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${view_link} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${view_root}>)
endfunction()
