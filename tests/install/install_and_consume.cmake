# cmake -P script: install, check the core's SONAME against the header's ABI version, build the consumer
# against the prefix and run it, and the tool. CONSUMER=cmake builds it with find_package; CONSUMER=pkg-config
# compiles it with the flags `pkg-config --cflags --libs qorvax` gives.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/RunStep.cmake)

file(REMOVE_RECURSE ${PREFIX})
run_step(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})
foreach(path bin/qorvax lib/libqorvax_core.so include/qorvax/qorvax.h lib/cmake/QorvaxCore/QorvaxCoreConfig.cmake
    lib/pkgconfig/qorvax.pc)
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

if(CONSUMER STREQUAL "pkg-config")
  # Only the installed file may be found, and it names the package's version.
  set(ENV{PKG_CONFIG_LIBDIR} ${PREFIX}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  run_step(${PKG_CONFIG} --modversion qorvax)
  string(STRIP "${step_output}" pc_version)
  if(NOT pc_version STREQUAL VERSION)
    message(FATAL_ERROR "qorvax.pc says version '${pc_version}', the package is ${VERSION}")
  endif()
  run_step(${PKG_CONFIG} --cflags --libs qorvax)
  separate_arguments(pc_flags UNIX_COMMAND "${step_output}")
  # The host finds the core at run time by its own search path; pkg-config only builds it.
  run_step(${C_COMPILER} -std=c99 -Wall -Werror ${CONSUMER_SOURCE}/main.c ${pc_flags} -Wl,-rpath,${PREFIX}/lib
    -o ${PREFIX}/qorvax_consumer)
  run_step(${PREFIX}/qorvax_consumer ${EXPECT_ENGINE})
else()
  run_step(${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${PREFIX}/consumer-build -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_BUILD_TYPE=Release -DQORVAX_ABI_VERSION=${abi_version})
  run_step(${CMAKE_COMMAND} --build ${PREFIX}/consumer-build)
  run_step(${PREFIX}/consumer-build/qorvax_consumer ${EXPECT_ENGINE})
endif()
message(STATUS "${step_output}")
run_step(${PREFIX}/bin/qorvax --help)
