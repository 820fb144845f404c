# nw_add_test(<source> <link libraries...>)
# Turns <source> (a *_test.cpp) into its own GoogleTest executable, discovered by ctest.
# The test runs with NW_TEST_DATA pointing at the data folder beside the source and may
# use the shared test helpers (NwTestSupport).
function(nw_add_test src)
  if(NOT NW_BUILD_TESTS)
    return()
  endif()
  get_filename_component(name ${src} NAME_WE)
  get_filename_component(dir ${src} DIRECTORY)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE ${ARGN} NwTestSupport GTest::gmock_main GTest::gmock
                        GTest::gtest)
  target_compile_definitions(${name} PRIVATE NW_TEST_DATA="${dir}/data"
                             NW_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  if(CMAKE_CROSSCOMPILING)
    # Cross-built suites are run by their own runner (Wine), not discovered here.
    return()
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "NW_TEST_DATA=${dir}/data")
endfunction()

# nw_add_test_dir(<dir> <link libraries...>)
# nw_add_test for every <dir>/*_test.cpp.
function(nw_add_test_dir dir)
  if(NOT NW_BUILD_TESTS)
    return()
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  foreach(src ${test_sources})
    nw_add_test(${src} ${ARGN})
  endforeach()
endfunction()
