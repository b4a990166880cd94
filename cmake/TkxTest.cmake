# tkx_add_test(<name> SOURCES <files...> LIBS <libraries...>)
# Builds one GoogleTest executable and registers its tests with CTest. The tests run in the
# build folder of the calling CMakeLists; fixtures are found through absolute paths that the
# calling CMakeLists passes as compile definitions (TKX_MODEL_DIR and the like).
function(tkx_add_test name)
  if(NOT TKX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} tkx_test_support GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       DISCOVERY_TIMEOUT 60)
endfunction()
