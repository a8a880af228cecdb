# Helpers that give every target of ours the same warnings, include root and
# file discovery: a module or test folder is built from every source in it.

# Records are aggregates whose optional fields default to absent, and they are
# built with designated initializers that name only what is set; g++ 12 warns
# about every member left out, so that one warning of -Wextra is off.
#
# g++ 12 at -O3 reports overlapping copies inside libstdc++'s own string
# concatenation ("text" + std::string), a false positive of that release (GCC
# bug 105329) that appears wherever the optimiser inlines such a `+`; that one
# warning is off for g++ 12 alone, so that a Release build compiles.
function(kelto_apply_conventions target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()

# kelto_module(<name> FOLDER <folder under src/KeltoKit> [LINKS <targets...>])
# One engine module: a static library (an interface library while the folder
# holds headers only).
function(kelto_module name)
  cmake_parse_arguments(ARG "" "FOLDER" "LINKS" ${ARGN})
  set(folder ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_FOLDER})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
    kelto_apply_conventions(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
  endif()
endfunction()

# kelto_test(<name> FOLDER <folder under tests/> LINKS <targets...>)
# One test program from every source in the folder, registered with CTest.
function(kelto_test name)
  cmake_parse_arguments(ARG "" "FOLDER" "LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_FOLDER}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # Where the program's hand-written fixtures live, read in place.
  target_compile_definitions(${name} PRIVATE
    KELTO_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${ARG_FOLDER}")
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gmock GTest::gtest_main)
  kelto_apply_conventions(${name})
  # A hang (a lock never released, a child never reaped) fails instead of stalling CI.
  # Listing the tests of a sanitized program on a busy machine can take longer
  # than the default 5 s of discovery.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
endfunction()

# kelto_widget_test(<name> FOLDER <folders under tests/...> LINKS <targets...>)
# One program of editor widget tests from every source in the folders, with
# the main of tests/KeltoApp/Support (a QApplication, offscreen, over pinned
# fonts and a temporary home), registered with CTest under the label widget.
function(kelto_widget_test name)
  cmake_parse_arguments(ARG "" "" "FOLDER;LINKS" ${ARGN})
  set(sources "")
  foreach(folder IN LISTS ARG_FOLDER)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.hpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} KeltoWidgetTestSupport)
  kelto_apply_conventions(${name})
  # The main sets the same environment when it is missing, because ctest
  # lists the tests with its own environment, not the tests'.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 LABELS widget ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endfunction()
