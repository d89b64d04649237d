# Install layout: bin/qorvax, lib/libqorvax_core.so with the engine folders beside it (the engine's own rules
# put lib/fastdeploy_cpu/ and share/qorvax/models), include/qorvax/*.h, a CMake package so that native
# hosts can find_package(QorvaxCore) and link Qorvax::core, and beside it lib/pkgconfig/qorvax.pc for hosts
# that build with pkg-config.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The core's folder is where it looks for the engine, so it goes to plain lib/, as in the build tree.
set(QORVAX_INSTALL_LIBDIR lib)
set(QORVAX_INSTALL_CMAKEDIR ${QORVAX_INSTALL_LIBDIR}/cmake/QorvaxCore)

set_target_properties(qorvax_core PROPERTIES EXPORT_NAME core)
install(TARGETS qorvax_core EXPORT QorvaxCoreTargets
  LIBRARY DESTINATION ${QORVAX_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/qorvax DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")

if(TARGET qorvax)
  install(TARGETS qorvax RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT QorvaxCoreTargets NAMESPACE Qorvax:: FILE QorvaxCoreTargets.cmake
  DESTINATION ${QORVAX_INSTALL_CMAKEDIR})
file(WRITE ${PROJECT_BINARY_DIR}/QorvaxCoreConfig.cmake.in [=[
# Qorvax.Core: plate recognition through the C ABI in qorvax/qorvax.h. Imported target: Qorvax::core.
@PACKAGE_INIT@
include("${CMAKE_CURRENT_LIST_DIR}/QorvaxCoreTargets.cmake")
check_required_components(QorvaxCore)
]=])
configure_package_config_file(${PROJECT_BINARY_DIR}/QorvaxCoreConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QorvaxCoreConfig.cmake INSTALL_DESTINATION ${QORVAX_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QorvaxCoreConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QorvaxCoreConfig.cmake ${PROJECT_BINARY_DIR}/QorvaxCoreConfigVersion.cmake
  DESTINATION ${QORVAX_INSTALL_CMAKEDIR})

# The pkg-config file: lib/pkgconfig, beside lib/cmake, where pkg-config looks below a prefix.
configure_file(${PROJECT_SOURCE_DIR}/cmake/qorvax.pc.in ${PROJECT_BINARY_DIR}/qorvax.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qorvax.pc DESTINATION ${QORVAX_INSTALL_LIBDIR}/pkgconfig)
