# Helpers shared by every part's tests.
#
#   suite_add_gtest(NAME <target> SOURCES <files...> LIBS <libs...> [GUI] [NO_LEAK_CHECK])
#
# Builds one GoogleTest binary and registers its tests with ctest.  Every test
# runs with LANG=C.UTF-8 and TZ=UTC.  GUI tests need a display: `make test`
# runs ctest under xvfb-run.  NO_LEAK_CHECK turns LeakSanitizer off for binaries
# whose libraries (GTK, the Firebird engine) leak on their own.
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
  set(env "LANG=C.UTF-8;LC_ALL=C.UTF-8;TZ=UTC;${asan};UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  if(T_GUI)
    set(labels gui)
  else()
    set(labels unit)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${env}" LABELS "${labels}" TIMEOUT 900)
endfunction()
