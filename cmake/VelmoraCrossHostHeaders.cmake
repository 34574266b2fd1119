# Cross builds: header-only packages of the host (nlohmann JSON for the simulated reader and
# the tool, CLI11 for the tool) are used from a copy of their own headers only, because their
# CMake packages put the host's /usr/include, whose C library headers are not the target's,
# on the include path. find_package() then finds the host's package but keeps the target
# defined here.
set(velmora_host_headers ${PROJECT_BINARY_DIR}/host-headers)
foreach(package IN ITEMS "nlohmann_json;nlohmann/json.hpp" "CLI11;CLI/CLI.hpp")
  list(GET package 0 name)
  list(GET package 1 header)
  get_filename_component(folder ${header} DIRECTORY)
  if(EXISTS /usr/include/${header} AND NOT TARGET ${name}::${name})
    file(COPY /usr/include/${folder} DESTINATION ${velmora_host_headers})
    add_library(${name}::${name} INTERFACE IMPORTED GLOBAL)
    set_target_properties(${name}::${name} PROPERTIES
                          INTERFACE_INCLUDE_DIRECTORIES ${velmora_host_headers})
  endif()
endforeach()
