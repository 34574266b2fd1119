# cmake -DPYTHON= -DSOURCE= -DSTAGE= -DDIST= -DLIBRARY= -DVERSION= -P build_wheel.cmake
# Stages the package with the library inside and builds its wheel offline into DIST.
file(STRINGS ${SOURCE}/pyproject.toml version_line REGEX "^version = ")
if(NOT version_line STREQUAL "version = \"${VERSION}\"")
  message(FATAL_ERROR "python/pyproject.toml says ${version_line}; the project is ${VERSION}")
endif()
file(REMOVE_RECURSE ${STAGE} ${DIST})
file(GLOB package_files ${SOURCE}/velmora/*.py ${SOURCE}/velmora/py.typed)
file(COPY ${package_files} DESTINATION ${STAGE}/velmora)
file(COPY ${SOURCE}/pyproject.toml ${SOURCE}/setup.py ${SOURCE}/README.md DESTINATION ${STAGE})
file(COPY_FILE ${LIBRARY} ${STAGE}/velmora/libvelmora.so)
execute_process(
  COMMAND ${PYTHON} -m pip wheel --no-build-isolation --no-deps --no-index --quiet
          --wheel-dir ${DIST} ${STAGE}
  RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "pip wheel failed (${result})")
endif()
