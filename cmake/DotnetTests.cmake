# Registers an xunit test project of this build: one target that builds it, and one CTest test per test class
# (each its own process, so process-wide engine state never leaks between classes).
#   qorvax_add_dotnet_tests(TARGET t PROJECT p.csproj FLAGS ... NAME_PREFIX n NAMESPACE ns COMMENT c
#                           CLASSES ... DEPENDS ...)
function(qorvax_add_dotnet_tests)
  cmake_parse_arguments(arg "" "TARGET;PROJECT;NAME_PREFIX;NAMESPACE;COMMENT" "FLAGS;CLASSES;DEPENDS" ${ARGN})
  set(flags ${arg_FLAGS} -p:QorvaxBuildDir=${PROJECT_BINARY_DIR})
  add_custom_target(${arg_TARGET} ALL
    COMMAND ${QORVAX_DOTNET_EXECUTABLE} build ${arg_PROJECT} ${flags}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    COMMENT "${arg_COMMENT}"
    VERBATIM)
  foreach(dependency IN LISTS arg_DEPENDS)
    if(TARGET ${dependency})
      add_dependencies(${arg_TARGET} ${dependency})
    endif()
  endforeach()
  foreach(class IN LISTS arg_CLASSES)
    add_test(NAME ${arg_NAME_PREFIX}.${class}
      COMMAND ${QORVAX_DOTNET_EXECUTABLE} test ${arg_PROJECT} ${flags} --no-build
        --filter FullyQualifiedName~${arg_NAMESPACE}.${class}.
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(${arg_NAME_PREFIX}.${class} PROPERTIES LABELS dotnet TIMEOUT 300)
  endforeach()
endfunction()
