# One static library per folder. Sources are picked up by name so that a new
# file needs no build edit:
#   name.cc        -> the folder's library
#   name_test.cc   -> the folder's test program (<folder>_tests)
#   *_main.cc      -> program entry points, listed explicitly by the folder
function(kiv_module name)
  cmake_parse_arguments(M "" "EXCLUDE" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  list(FILTER srcs EXCLUDE REGEX "(_test|_main)\\.cc$")
  if(M_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${M_EXCLUDE}")
  endif()
  if(srcs)
    add_library(${name} STATIC ${srcs})
  else()
    add_library(${name} INTERFACE)
  endif()
  if(M_DEPS)
    if(srcs)
      target_link_libraries(${name} PUBLIC ${M_DEPS})
    else()
      target_link_libraries(${name} INTERFACE ${M_DEPS})
    endif()
  endif()
  if(KIV_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc)
    if(tests)
      add_executable(${name}_tests ${tests})
      target_link_libraries(${name}_tests PRIVATE ${name} ${M_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
      # Data paths come from the build system: __FILE__ is relative in builds
      # with -ffile-prefix-map (package builds).
      target_compile_definitions(${name}_tests PRIVATE KIV_BINARY_DIR="${CMAKE_BINARY_DIR}"
                                                       KIV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KIV_VERSION_TEXT="${PROJECT_VERSION}")
      gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "KIV_BINARY_DIR=${CMAKE_BINARY_DIR}")
    endif()
  endif()
endfunction()
