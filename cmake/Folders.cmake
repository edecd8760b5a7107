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

# One GoogleTest executable for a test folder; tests run from the build's
# bin folder so that programs and data files are found beside them.
# PROPERTIES adds test properties, e.g. LABELS soak TIMEOUT 3600.
function(gwa_add_test_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin DISCOVERY_TIMEOUT 60
                       DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "GWA_BIN_DIR=${CMAKE_BINARY_DIR}/bin" ${ARG_PROPERTIES})
endfunction()
