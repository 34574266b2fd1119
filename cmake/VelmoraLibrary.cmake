# The library: one set of objects, linked as the shared libvelmora (the product) and as a
# static archive that the tests link to reach the internals behind the exported functions.
#
# Its sources: lib/link (with the OS seams lib/link/posix and lib/link/win32), the command
# families lib/commands/<family>, and the reader API lib/reader. Its include roots are lib/
# and lib/commands/ ("link/transaction.h", "gen2/frame_walk.h", "reader/uri.h"), the public
# include/, and the views of what it stands on (codecs/frame, codecs/link; sim for the sim: links).
set(velmora_lib ${PROJECT_SOURCE_DIR}/lib)
set(VELMORA_FAMILIES link commands/connection commands/gen2 commands/iso6b commands/config
    commands/region commands/service reader)
set(velmora_sources)
foreach(family IN LISTS VELMORA_FAMILIES)
  file(GLOB family_sources CONFIGURE_DEPENDS ${velmora_lib}/${family}/*.cpp)
  list(APPEND velmora_sources ${family_sources})
endforeach()
# The reader API's sim: link exists with the simulator built in; without it sim: URIs are
# refused as unsupported.
file(GLOB reader_sim_sources CONFIGURE_DEPENDS ${velmora_lib}/reader/sim_*.cpp)
if(VELMORA_WITH_SIM)
  list(REMOVE_ITEM velmora_sources ${velmora_lib}/reader/no_sim_link.cpp)
else()
  list(REMOVE_ITEM velmora_sources ${reader_sim_sources})
endif()
# The simulator's bundled tags, for a bare sim: URI.
file(READ ${PROJECT_SOURCE_DIR}/sim/tags.json VELMORA_BUNDLED_TAGS)
configure_file(${velmora_lib}/reader/bundled_tags.h.in
               ${PROJECT_BINARY_DIR}/generated/velmora_bundled_tags.h @ONLY)
if(WIN32)
  file(GLOB os_sources CONFIGURE_DEPENDS ${velmora_lib}/link/win32/*.cpp)
else()
  file(GLOB os_sources CONFIGURE_DEPENDS ${velmora_lib}/link/posix/*.cpp)
endif()

add_library(velmora_objects OBJECT ${velmora_sources} ${os_sources})
set_target_properties(velmora_objects PROPERTIES POSITION_INDEPENDENT_CODE ON
                      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_compile_definitions(velmora_objects PUBLIC VELMORA_BUILDING
                           PRIVATE VELMORA_VERSION_STRING=${PROJECT_VERSION})
target_include_directories(velmora_objects PRIVATE ${PROJECT_BINARY_DIR}/generated)
target_include_directories(velmora_objects PUBLIC ${velmora_lib} ${velmora_lib}/commands
                           ${PROJECT_SOURCE_DIR}/include)
velmora_include_view(velmora_objects PUBLIC codecs/frame)
target_link_libraries(velmora_objects PUBLIC velmora_link_kind velmora_failure_line)
target_link_libraries(velmora_objects PRIVATE velmora_warnings velmora_conversion_warnings)
find_package(Threads REQUIRED)
if(WIN32)
  set(velmora_os_libs ws2_32 setupapi)
else()
  set(velmora_os_libs Threads::Threads)
endif()

# Exactly the functions that the public header declares are exported; the lists in
# cmake/exports name them (C++-linkage ones by their decorated names).
file(GLOB export_lists CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/exports/*.txt)
# A name added to a list makes the next build configure again, so the link script has it.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${export_lists})
set(VELMORA_EXPORTED_SYMBOLS)
foreach(list_file IN LISTS export_lists)
  file(STRINGS ${list_file} names REGEX "^[A-Za-z_]")
  list(APPEND VELMORA_EXPORTED_SYMBOLS ${names})
endforeach()
list(SORT VELMORA_EXPORTED_SYMBOLS)
string(REPLACE ";" ";\n    " version_globals "${VELMORA_EXPORTED_SYMBOLS}")
set(velmora_version_script ${PROJECT_BINARY_DIR}/velmora.map)
file(WRITE ${velmora_version_script}.in "{\n  global:\n    ${version_globals};\n  local: *;\n};\n")
configure_file(${velmora_version_script}.in ${velmora_version_script} COPYONLY)
string(REPLACE ";" "\n" exported_lines "${VELMORA_EXPORTED_SYMBOLS}")
file(WRITE ${PROJECT_BINARY_DIR}/velmora-exports.txt.in "${exported_lines}\n")
configure_file(${PROJECT_BINARY_DIR}/velmora-exports.txt.in
               ${PROJECT_BINARY_DIR}/velmora-exports.txt COPYONLY)

# The EPC codec (codecs/epc) is carried and exported by libvelmora.
add_library(velmora SHARED $<TARGET_OBJECTS:velmora_objects> $<TARGET_OBJECTS:velmora_frame_codec>
            $<TARGET_OBJECTS:velmora_epc_objects>)
add_library(Velmora::velmora ALIAS velmora)
set_target_properties(velmora PROPERTIES VERSION ${PROJECT_VERSION}
                      SOVERSION ${PROJECT_VERSION_MAJOR} CXX_VISIBILITY_PRESET hidden
                      VISIBILITY_INLINES_HIDDEN ON LINK_DEPENDS ${velmora_version_script})
target_include_directories(velmora PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                           $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(velmora PRIVATE ${velmora_os_libs})
if(WIN32)
  # velmora.dll with its import library libvelmora.dll.a and a velmora.def (for building
  # an import library with another toolchain). The C++ runtime, libgcc and winpthread are
  # linked in, so the DLL depends on system DLLs only.
  set_target_properties(velmora PROPERTIES PREFIX "" IMPORT_PREFIX "lib")
  target_link_options(velmora PRIVATE -static-libgcc -static-libstdc++ -static
                      -Wl,--output-def,${PROJECT_BINARY_DIR}/velmora.def -Wl,--no-undefined)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_link_options(velmora PRIVATE -Wl,--version-script=${velmora_version_script})
  # Under clang's sanitizers the runtime lives in the executable (a fuzz target that links
  # the library through the gateway), so the library leaves those symbols to it.
  if(NOT VELMORA_BUILD_FUZZ)
    target_link_options(velmora PRIVATE -Wl,--no-undefined)
  endif()
endif()

# Internal archive for the tests: the same objects, every internal symbol reachable.
add_library(velmora_internal STATIC $<TARGET_OBJECTS:velmora_objects>
            $<TARGET_OBJECTS:velmora_frame_codec> $<TARGET_OBJECTS:velmora_epc_objects>)
target_include_directories(velmora_internal PUBLIC ${velmora_lib} ${velmora_lib}/commands
                           ${PROJECT_SOURCE_DIR}/include)
velmora_include_view(velmora_internal PUBLIC codecs/frame)
target_link_libraries(velmora_internal PUBLIC velmora_link_kind velmora_failure_line)
target_compile_definitions(velmora_internal PUBLIC VELMORA_BUILDING)
target_link_libraries(velmora_internal PUBLIC ${velmora_os_libs})
