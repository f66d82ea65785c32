# Test helpers. Plain C++ units are tested with GoogleTest, so that the same
# tables also run in the Windows cross-build; window tests use Qt Test.
if(CMAKE_CROSSCOMPILING)
  # No GoogleTest library for the target system: build Debian's sources.
  set(CORVANE_GTEST_SOURCE_DIR "/usr/src/googletest/googletest" CACHE PATH "GoogleTest sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory("${CORVANE_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()

# corvane_add_gtest(NAME SOURCES... LIBS...)
function(corvane_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY "${CORVANE_PROGRAM_DIR}")
endfunction()

# corvane_add_qtest(NAME SOURCES... LIBS...): runs offscreen unless the test
# asks for the X server (DISPLAY comes from the test script's Xvfb).
function(corvane_add_qtest name)
  cmake_parse_arguments(ARG "X11" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY "${CORVANE_PROGRAM_DIR}")
  if(NOT ARG_X11)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
