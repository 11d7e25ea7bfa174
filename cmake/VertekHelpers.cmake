# vertek_library(NAME DEPS...): a static library built from every .cpp in the current folder,
# usable as vertek::NAME, with the src/ root on its include path.
function(vertek_library name)
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(vertek_${name} STATIC ${_sources})
  add_library(vertek::${name} ALIAS vertek_${name})
  target_include_directories(vertek_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(ARGN)
    target_link_libraries(vertek_${name} PUBLIC ${ARGN})
  endif()
endfunction()

# vertek_test(NAME SOURCES... LIBS libs...): one GoogleTest executable registered with CTest.
function(vertek_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE VERTEK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8")
endfunction()
