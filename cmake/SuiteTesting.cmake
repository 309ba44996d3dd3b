# Helpers shared by every part's tests.
#
#   suite_add_gtest(NAME <target> SOURCES <files...> LIBS <libs...> [GUI] [NO_LEAK_CHECK])
#
# Builds one GoogleTest binary and registers its tests with ctest.  `make test`
# runs ctest under xvfb-run (GUI tests need a display) with LANG=C.UTF-8 and
# TZ=UTC.  NO_LEAK_CHECK turns LeakSanitizer off for binaries whose libraries
# (GTK, the Firebird engine) leak on their own.
if(SUITE_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

function(suite_add_gtest)
  if(NOT SUITE_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "GUI;NO_LEAK_CHECK" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set(asan "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1")
  if(T_NO_LEAK_CHECK OR T_GUI)
    set(asan "ASAN_OPTIONS=detect_leaks=0")
  endif()
  # Only one variable goes through the test properties: this CMake's test
  # discovery splits a list given there.  The locale, the time zone and the
  # UBSan options are set for the whole run by scripts/run-tests.sh.
  if(T_GUI)
    set(labels gui)
  else()
    set(labels unit)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${asan}" LABELS "${labels}" TIMEOUT 900)
endfunction()

#   suite_part(NAME <library> [LIBS <libs...>] [TEST_LIBS <libs...>] [GUI] [NO_LEAK_CHECK]
#              [EXTRA_DIRS <subfolders...>])
#
# One part of a program: a library (static, or shared with SUITE_SHARED_PARTS)
# made of every *.cpp of the calling folder, with the folder on its include
# path, and one test binary <library>_tests made of every tests/*.cpp.  EXTRA_DIRS are sub-folders of the
# same library (its layers): their sources join the library, each of them is on
# the library's public include path (so headers are included by bare name), and
# their tests/*.cpp join the test binary.  Adding a source or a test file needs
# no edit here; files are picked up at the next configure.
function(suite_part)
  cmake_parse_arguments(P "GUI;NO_LEAK_CHECK" "NAME" "LIBS;TEST_LIBS;EXTRA_DIRS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(include_dirs ${CMAKE_CURRENT_SOURCE_DIR})
  set(test_globs ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  set(test_dirs ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  foreach(d ${P_EXTRA_DIRS})
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND include_dirs ${CMAKE_CURRENT_SOURCE_DIR}/${d})
    list(APPEND test_globs ${CMAKE_CURRENT_SOURCE_DIR}/${d}/tests/*.cpp)
    list(APPEND test_dirs ${CMAKE_CURRENT_SOURCE_DIR}/${d}/tests)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  if(sources)
    if(SUITE_SHARED_PARTS)
      add_library(${P_NAME} SHARED ${sources})
    else()
      add_library(${P_NAME} STATIC ${sources})
    endif()
    target_include_directories(${P_NAME} PUBLIC ${include_dirs})
    target_link_libraries(${P_NAME} PUBLIC ${P_LIBS})
  else()
    add_library(${P_NAME} INTERFACE)
    target_include_directories(${P_NAME} INTERFACE ${include_dirs})
    target_link_libraries(${P_NAME} INTERFACE ${P_LIBS})
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${test_globs})
  if(tests)
    set(flags)
    if(P_GUI)
      list(APPEND flags GUI)
    endif()
    if(P_NO_LEAK_CHECK)
      list(APPEND flags NO_LEAK_CHECK)
    endif()
    suite_add_gtest(NAME ${P_NAME}_tests SOURCES ${tests} LIBS ${P_NAME} ${P_TEST_LIBS} ${flags})
    if(TARGET ${P_NAME}_tests)
      target_include_directories(${P_NAME}_tests PRIVATE ${test_dirs})
    endif()
  endif()
endfunction()
