# cmake -P script: install, check the core's SONAME against the header's ABI version, configure and build the
# consumer against the prefix, run it and the tool.
function(run_step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "step failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${PREFIX})
run_step(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})
foreach(path bin/qorvax lib/libqorvax_core.so include/qorvax/qorvax.h lib/cmake/QorvaxCore/QorvaxCoreConfig.cmake)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "missing after install: ${path}")
  endif()
endforeach()

# One version scheme: the installed core's SONAME carries the C ABI version of the installed header, and a
# host built for that version finds the CMake package.
file(STRINGS ${PREFIX}/include/qorvax/qorvax.h abi_line REGEX "^#define QVX_ABI_VERSION [0-9]+$")
string(REGEX REPLACE "^#define QVX_ABI_VERSION " "" abi_version "${abi_line}")
run_step(readelf -d ${PREFIX}/lib/libqorvax_core.so)
if(NOT step_output MATCHES "Library soname: \\[libqorvax_core\\.so\\.${abi_version}\\]")
  message(FATAL_ERROR "the core's SONAME does not carry ABI version '${abi_version}':\n${step_output}")
endif()

run_step(${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${PREFIX}/consumer-build -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_BUILD_TYPE=Release -DQORVAX_ABI_VERSION=${abi_version})
run_step(${CMAKE_COMMAND} --build ${PREFIX}/consumer-build)
run_step(${PREFIX}/consumer-build/qorvax_consumer ${EXPECT_ENGINE})
message(STATUS "${step_output}")
run_step(${PREFIX}/bin/qorvax --help)
