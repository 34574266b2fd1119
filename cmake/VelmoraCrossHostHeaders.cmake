# Cross builds: header-only packages of the host (nlohmann JSON, for the simulated reader)
# are used from a copy of their own headers only, because their CMake packages put the
# host's /usr/include, whose C library headers are not the target's, on the include path.
# find_package() then finds the host's package but keeps the target defined here.
set(velmora_host_headers ${PROJECT_BINARY_DIR}/host-headers)
if(EXISTS /usr/include/nlohmann/json.hpp AND NOT TARGET nlohmann_json::nlohmann_json)
  file(COPY /usr/include/nlohmann DESTINATION ${velmora_host_headers})
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                        INTERFACE_INCLUDE_DIRECTORIES ${velmora_host_headers})
endif()
