# One static library per folder, from the sources it lists, and one test
# program for the folder's tests:
#   kiv_module(NAME SOURCES a.cc b.cc TESTS a_test.cc DEPS lib... TEST_DEPS lib...)
# builds library NAME and, with KIV_TESTS, the test program NAME_tests.
# tools/layers.sh checks that every source and test of a folder is listed in
# its CMakeLists.txt, so that no test is left out of the build unnoticed.
function(kiv_module name)
  cmake_parse_arguments(M "" "" "SOURCES;TESTS;DEPS;TEST_DEPS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  if(M_DEPS)
    target_link_libraries(${name} PUBLIC ${M_DEPS})
  endif()
  if(M_TESTS)
    kiv_tests(${name}_tests ${M_TESTS} DEPS ${name} ${M_TEST_DEPS})
  endif()
endfunction()

# A test program: kiv_tests(NAME a_test.cc ... DEPS lib...).
function(kiv_tests name)
  if(NOT KIV_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Data paths come from the build system: __FILE__ is relative in builds
  # with -ffile-prefix-map (package builds).
  target_compile_definitions(${name} PRIVATE KIV_BINARY_DIR="${CMAKE_BINARY_DIR}" KIV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             KIV_VERSION_TEXT="${PROJECT_VERSION}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "KIV_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()
