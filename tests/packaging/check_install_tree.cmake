# cmake -P script: installs the build into a scratch prefix, moves the prefix elsewhere (so that nothing can
# lean on the path it was installed to), checks the search paths of every installed ELF file, and runs the
# installed tool from the moved tree on a sample scene, in an empty working folder and with no
# LD_LIBRARY_PATH, where it must load the installed engine and read a plate, and must refuse --gpu, for which
# no engine is installed, with an error that says so.
# -D: BUILD_DIR, SCRATCH (a folder of its own), IMAGE, EXPECT_ENGINE (1 or 0).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/shipped_elf.cmake)

file(REMOVE_RECURSE "${SCRATCH}")
run_step(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${SCRATCH}/installed")
file(RENAME "${SCRATCH}/installed" "${SCRATCH}/moved")
set(tree "${SCRATCH}/moved")

file(GLOB core RELATIVE "${tree}" "${tree}/lib/libqorvax_core.so.*.*")
set(required bin/qorvax ${core})
if(EXPECT_ENGINE)
  list(APPEND required lib/fastdeploy_cpu/Qorvax.FastDeploy.CPU.so lib/fastdeploy_cpu/libqorvax_onnxruntime.so.1)
endif()
check_search_paths("${tree}" ${required})

if(EXPECT_ENGINE)
  file(MAKE_DIRECTORY "${SCRATCH}/cwd")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH "${tree}/bin/qorvax" recognize "${IMAGE}"
    WORKING_DIRECTORY "${SCRATCH}/cwd" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES " conf [0-9]")
    message(FATAL_ERROR "the installed tool read no plate (exit ${rc}):\n${out}\n${err}")
  endif()
  message(STATUS "installed tool on ${IMAGE}:\n${out}")

  # No GPU build ships: asking for one is an error that says so, not an empty reading.
  execute_process(COMMAND "${tree}/bin/qorvax" recognize --gpu "${IMAGE}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0 OR NOT err MATCHES "no GPU engine is installed")
    message(FATAL_ERROR "qorvax --gpu without a GPU engine (exit ${rc}):\n${out}\n${err}")
  endif()
  message(STATUS "installed tool with --gpu (exit ${rc}): ${err}")
endif()
