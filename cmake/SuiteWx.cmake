# wxWidgets for the whole project, looked up once.
#
# FindwxWidgets runs wx-config a dozen times, several seconds per lookup.  The
# first configure of a build folder looks wxWidgets up and keeps the answer
# in the cache; every later configure of that folder reuses it.  The answer
# is one imported target, suite::wx, carrying the include folders,
# definitions, compile flags and libraries.  wxWidgets_LIBRARIES names that
# target, so a part links wxWidgets with `${wxWidgets_LIBRARIES}` and never
# calls find_package itself.
#
# To look wxWidgets up again (another wxWidgets installed), configure with
# -USUITE_WX_* or start from an empty build folder.
if(TARGET suite::wx)
  return()
endif()

if(NOT DEFINED CACHE{SUITE_WX_LIBRARIES})
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base html adv aui)
  set(SUITE_WX_INCLUDE_DIRS "${wxWidgets_INCLUDE_DIRS}" CACHE INTERNAL "wxWidgets include folders")
  set(SUITE_WX_DEFINITIONS "${wxWidgets_DEFINITIONS}" CACHE INTERNAL "wxWidgets definitions")
  set(SUITE_WX_CXX_FLAGS "${wxWidgets_CXX_FLAGS}" CACHE INTERNAL "wxWidgets compile flags")
  set(SUITE_WX_LIBRARIES "${wxWidgets_LIBRARIES}" CACHE INTERNAL "wxWidgets libraries")
endif()

add_library(suite::wx INTERFACE IMPORTED GLOBAL)
target_include_directories(suite::wx SYSTEM INTERFACE ${SUITE_WX_INCLUDE_DIRS})
target_compile_definitions(suite::wx INTERFACE ${SUITE_WX_DEFINITIONS})
target_compile_options(suite::wx INTERFACE ${SUITE_WX_CXX_FLAGS})
target_link_libraries(suite::wx INTERFACE ${SUITE_WX_LIBRARIES})

set(wxWidgets_FOUND TRUE)
set(wxWidgets_LIBRARIES suite::wx)
