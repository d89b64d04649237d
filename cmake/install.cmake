# Install layout: bin/qorvax, lib/libqorvax_core.so with the engine folders beside it (the engine's own rules
# put lib/fastdeploy_cpu/ and share/qorvax/models), include/qorvax/*.h, and a CMake package so that native
# hosts can find_package(QorvaxCore) and link Qorvax::core.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The core's folder is where it looks for the engine, so it goes to plain lib/, as in the build tree.
set(QORVAX_INSTALL_LIBDIR lib)
set(QORVAX_INSTALL_CMAKEDIR ${QORVAX_INSTALL_LIBDIR}/cmake/QorvaxCore)

set_target_properties(qorvax_core PROPERTIES EXPORT_NAME core)
install(TARGETS qorvax_core EXPORT QorvaxCoreTargets
  LIBRARY DESTINATION ${QORVAX_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/qorvax DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")

if(TARGET qorvax)
  install(TARGETS qorvax RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT QorvaxCoreTargets NAMESPACE Qorvax:: FILE QorvaxCoreTargets.cmake
  DESTINATION ${QORVAX_INSTALL_CMAKEDIR})
file(WRITE ${CMAKE_BINARY_DIR}/QorvaxCoreConfig.cmake.in [=[
# Qorvax.Core: plate recognition through the C ABI in qorvax/qorvax.h. Imported target: Qorvax::core.
@PACKAGE_INIT@
include("${CMAKE_CURRENT_LIST_DIR}/QorvaxCoreTargets.cmake")
check_required_components(QorvaxCore)
]=])
configure_package_config_file(${CMAKE_BINARY_DIR}/QorvaxCoreConfig.cmake.in
  ${CMAKE_BINARY_DIR}/QorvaxCoreConfig.cmake INSTALL_DESTINATION ${QORVAX_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/QorvaxCoreConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/QorvaxCoreConfig.cmake ${CMAKE_BINARY_DIR}/QorvaxCoreConfigVersion.cmake
  DESTINATION ${QORVAX_INSTALL_CMAKEDIR})
