# Adds a folder when it holds a CMakeLists.txt, so a folder joins the build
# by having one and nobody has to edit the parent's list.
function(gwa_add_if_present dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# Adds every direct subfolder that holds a CMakeLists.txt, in name order.
function(gwa_add_subfolders)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child})
      gwa_add_if_present(${child})
    endif()
  endforeach()
endfunction()

# What kind of test a test is, as its label says (ctest -L picks by it):
#   unit     the code in the test's own process alone, quick (the quick
#            test preset runs these)
#   e2e      the real programs started: the server, the client, the tools,
#            a virtual X server
#   network  on a test network of namespaces (root)
#   soak     long runs under load, left out by scripts/test
#   image    the container image of the release leg
set(GWA_TEST_LABELS unit e2e network soak image)

# One GoogleTest executable for a test folder; tests run from the build's
# bin folder so that programs and data files are found beside them. LABEL
# is one of GWA_TEST_LABELS, for every test of the executable. PROPERTIES
# adds test properties, e.g. TIMEOUT 3600.
function(gwa_add_test_executable name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  if(NOT ARG_LABEL IN_LIST GWA_TEST_LABELS)
    message(FATAL_ERROR
            "gwa_add_test_executable(${name}): LABEL must be one of: ${GWA_TEST_LABELS}")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin DISCOVERY_TIMEOUT 60
                       DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "GWA_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
                         LABELS ${ARG_LABEL} ${ARG_PROPERTIES})
endfunction()
