# ONNX Runtime, the inference runtime of the CPU engine: by default the pinned release that
# scripts/fetch-onnxruntime puts under build/deps/ (its library renamed libqorvax_onnxruntime.so.1), fetched
# on first configure; or a folder with include/ and lib/ given as QORVAX_ONNXRUNTIME_ROOT, whose
# lib/libonnxruntime.so.1 serves when the renamed library is not there. Defines the imported target
# qorvax_onnxruntime, QORVAX_ONNXRUNTIME_LIBRARY (the library file) and QORVAX_ONNXRUNTIME_SONAME (the name the
# engine loads it by).
if(TARGET qorvax_onnxruntime)
  return()
endif()
set(fetched_root "${PROJECT_SOURCE_DIR}/build/deps/onnxruntime-1.31.1")
set(QORVAX_ONNXRUNTIME_ROOT "${fetched_root}" CACHE PATH "ONNX Runtime folder with include/ and lib/")
set(QORVAX_ONNXRUNTIME_SONAME libqorvax_onnxruntime.so.1)
if(QORVAX_ONNXRUNTIME_ROOT STREQUAL fetched_root)
  if(NOT EXISTS "${fetched_root}/lib/${QORVAX_ONNXRUNTIME_SONAME}")
    execute_process(COMMAND "${PROJECT_SOURCE_DIR}/scripts/fetch-onnxruntime")
  endif()
elseif(NOT EXISTS "${QORVAX_ONNXRUNTIME_ROOT}/lib/${QORVAX_ONNXRUNTIME_SONAME}")
  set(QORVAX_ONNXRUNTIME_SONAME libonnxruntime.so.1)
endif()
set(QORVAX_ONNXRUNTIME_LIBRARY "${QORVAX_ONNXRUNTIME_ROOT}/lib/${QORVAX_ONNXRUNTIME_SONAME}")
if(NOT EXISTS "${QORVAX_ONNXRUNTIME_LIBRARY}")
  message(FATAL_ERROR "ONNX Runtime is missing at ${QORVAX_ONNXRUNTIME_ROOT} and could not be fetched "
    "(scripts/fetch-onnxruntime); set QORVAX_ONNXRUNTIME_ROOT or QORVAX_BUILD_ENGINE=OFF")
endif()
add_library(qorvax_onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(qorvax_onnxruntime PROPERTIES
  IMPORTED_LOCATION "${QORVAX_ONNXRUNTIME_LIBRARY}"
  IMPORTED_SONAME ${QORVAX_ONNXRUNTIME_SONAME})
# Marked as system headers: the project's warning flags are not for the runtime's own code.
target_include_directories(qorvax_onnxruntime SYSTEM INTERFACE "${QORVAX_ONNXRUNTIME_ROOT}/include")
