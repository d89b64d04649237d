# cmake -P script: install, configure and build the consumer against the prefix, run it and the tool.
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

run_step(${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${PREFIX}/consumer-build -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_BUILD_TYPE=Release)
run_step(${CMAKE_COMMAND} --build ${PREFIX}/consumer-build)
run_step(${PREFIX}/consumer-build/qorvax_consumer ${EXPECT_ENGINE})
message(STATUS "${step_output}")
run_step(${PREFIX}/bin/qorvax --help)
