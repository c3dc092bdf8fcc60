# calyvex_library(<target> [DEPS libs...] [TEST_DEPS libs...] [EXCLUDE files...] [TEST_PROPERTIES props...])
#
# One static library per folder: every *.cpp of the folder except *_test.cpp and EXCLUDE. The folder's other
# *_test.cpp files form one GoogleTest program, <target>_tests, discovered by CTest. Sources are globbed so that adding
# a file needs no edit here.
function(calyvex_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS;EXCLUDE;TEST_PROPERTIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
    list(REMOVE_ITEM tests ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  if(tests)
    calyvex_test_program(${target}_tests SOURCES ${tests} DEPS ${target} ${ARG_TEST_DEPS}
      PROPERTIES ${ARG_TEST_PROPERTIES})
  endif()
endfunction()

# calyvex_library_part(<target>)
#
# A sub-folder of a library's folder, grouping one concern: its *.cpp files join <target>, its *_test.cpp files the
# test program <target>_tests, so that the folder's floors change nothing of what is linked or tested.
function(calyvex_library_part target)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
    target_sources(${target}_tests PRIVATE ${tests})
  endif()
  target_sources(${target} PRIVATE ${sources})
endfunction()

# calyvex_test_program(<target> SOURCES files... [DEPS libs...] [PROPERTIES ctest-properties...])
function(calyvex_test_program target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PROPERTIES" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  # Test sources are most of what the build compiles, and at -O2 with full debug information each takes nearly twice
  # as long as at -Og with line tables only. The code they test keeps the build type's flags.
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-Og -g1>)
  # Under the sanitizers the code under test is instrumented in its libraries, and a test program links their
  # runtime, so every allocation, leak and checked library call is still watched; instrumenting the test code itself
  # as well made those programs most of that build.
  if(CALYVEX_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=all)
  endif()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CALYVEX_TEST_BIN_DIR})
  target_compile_definitions(${target} PRIVATE
    CALYVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    CALYVEX_BIN_DIR="${CALYVEX_BIN_DIR}"
    CALYVEX_TEST_BIN_DIR="${CALYVEX_TEST_BIN_DIR}")
  # CALYVEX_SHARED_DIR reaches the tests from the caller's environment; without it they look beside the source tree.
  if(ARG_PROPERTIES)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${CALYVEX_TEST_BIN_DIR}
      PROPERTIES ${ARG_PROPERTIES})
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${CALYVEX_TEST_BIN_DIR})
  endif()
endfunction()

# calyvex_engine_parts(<target> SOURCES files... [DEPS libs...])
#
# Engine code that only some runs use, with the outside libraries it needs (DEPS; never the engine's own libraries):
# position-independent objects that an engine module is linked from (calyvex_engine_module) and that tests link
# directly, together with the engine's libraries.
function(calyvex_engine_parts target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${target} OBJECT ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# calyvex_engine_module(<target> FILE <file name> SOURCES files... PARTS targets...)
#
# A module of the engine (calendar-engine/engine_modules.h): its entry point in SOURCES and the objects of PARTS, in
# the module folder of the build tree and of the installation. What it uses of the engine's own code it finds in the
# running engine, which exports its symbols, so no code or state exists twice.
function(calyvex_engine_module target)
  cmake_parse_arguments(ARG "" "FILE" "SOURCES;PARTS" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_PARTS})
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX "" OUTPUT_NAME ${ARG_FILE}
    LIBRARY_OUTPUT_DIRECTORY ${CALYVEX_MODULE_DIR})
  install(TARGETS ${target} LIBRARY DESTINATION ${CALYVEX_MODULE_INSTALL_DIR})
  set_property(GLOBAL APPEND PROPERTY CALYVEX_ENGINE_MODULES ${target})
endfunction()
