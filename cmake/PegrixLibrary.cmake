# One static library per source folder. Sources are picked up by glob so that adding a file needs no
# edit here; program entries (main.cpp, *_main.cpp) are left out of the libraries.
function(pegrix_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
  list(FILTER _src EXCLUDE REGEX "(/main\\.cpp|_main\\.cpp)$")
  if(NOT _src)
    set(_src ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_CURRENT_SOURCE_DIR})
  pegrix_precompile(${name})
endfunction()

# Qt's core headers precompiled per target (option PEGRIX_PCH, on by default).
function(pegrix_precompile name)
  if(PEGRIX_PCH)
    target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/QtCorePch.h)
  endif()
endfunction()

# One test executable per folder, registered with CTest test by test.
# Tests never drive a real USB HID device (their main sets PEGRIX_HID=none) unless they create their own;
# those take RESOURCE_LOCK so that no two run at once.
function(pegrix_test name)
  cmake_parse_arguments(ARG "GUI" "RESOURCE_LOCK" "DEPS" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  # Helper programs a test starts (*_main.cpp) are built on their own.
  list(FILTER _src EXCLUDE REGEX "_main\\.cpp$")
  if(ARG_GUI)
    list(APPEND _src ${PROJECT_SOURCE_DIR}/tests/common/TestMainGui.cpp)
    set(_qt Qt6::Widgets)
  else()
    list(APPEND _src ${PROJECT_SOURCE_DIR}/tests/common/TestMainCore.cpp)
    set(_qt Qt6::Core)
  endif()
  add_executable(${name} ${_src})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} ${_qt} Qt6::Test GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE PEGRIX_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
  pegrix_precompile(${name})
  # One variable only: a list here would be split into separate properties on its way to the tests.
  if(ARG_RESOURCE_LOCK)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES RESOURCE_LOCK ${ARG_RESOURCE_LOCK} ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 300)
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 300)
  endif()
endfunction()
