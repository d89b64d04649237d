# cmake -P script: configures the host project in a scratch folder, builds its executable (and with it the
# core library, nothing else of the tree) and runs it.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/RunStep.cmake)

file(REMOVE_RECURSE ${SCRATCH})
run_step(${CMAKE_COMMAND} -S ${HOST_SOURCE} -B ${SCRATCH} -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DQORVAX_SOURCE=${QORVAX_SOURCE})
run_step(${CMAKE_COMMAND} --build ${SCRATCH} --target qorvax_host -j 4)
# The core's outputs go to the subproject's own build folder, not the host's top.
if(NOT EXISTS ${SCRATCH}/qorvax/lib/libqorvax_core.so)
  message(FATAL_ERROR "the core is not in the subproject's build folder ${SCRATCH}/qorvax/lib")
endif()
run_step(${SCRATCH}/qorvax_host)
message(STATUS "${step_output}")
