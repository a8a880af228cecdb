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
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(KELTO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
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

# kelto_test_paths(<target> <folder under tests/>)
# The source that tells a test program where its fixtures, the sample package
# and the command-line program are (tests/TestSupport/TestPaths.hpp). The paths
# live in this one generated file, never in a compile definition, which would
# make every source of the program miss the compile cache in another clone.
function(kelto_test_paths target folder)
  set(source "${CMAKE_CURRENT_BINARY_DIR}/${target}Paths.cpp")
  file(GENERATE OUTPUT "${source}" CONTENT "#include \"TestSupport/TestPaths.hpp\"

namespace kelto::testing {

std::filesystem::path testSourceFolder() {
    return R\"(${CMAKE_CURRENT_SOURCE_DIR}/${folder})\";
}

std::filesystem::path samplePackage() {
    return R\"(${PROJECT_SOURCE_DIR}/examples/Sample.kelto)\";
}

std::filesystem::path keltoProgram() {
    return R\"($<TARGET_FILE:kelto>)\";
}

std::filesystem::path heapCallLog() {
    return R\"($<TARGET_FILE:KeltoHeapCallLog>)\";
}

}  // namespace kelto::testing
")
  target_sources(${target} PRIVATE "${source}")
endfunction()

# kelto_register_suites(<target> [ALONE <Suite.Case>...] PROPERTIES <properties...>)
# Registers each GoogleTest suite of the program as one CTest test named after
# the suite, whose process runs all its cases (cmake/KeltoTestSuites.cmake lists
# them when ctest starts, again after each build of the program). A case named
# in ALONE changes what the whole process sees, so it runs in a process of its
# own, as the test Suite.Case. A suite named in the caller's KELTO_LONG_SUITES
# gets a COST, so that it starts before the short ones.
function(kelto_register_suites target)
  cmake_parse_arguments(ARG "" "" "ALONE;PROPERTIES" ${ARGN})
  set(include "${CMAKE_CURRENT_BINARY_DIR}/${target}-suites-include.cmake")
  set(listing "${CMAKE_CURRENT_BINARY_DIR}/${target}-suites.cmake")
  set(properties "")
  foreach(property IN LISTS ARG_PROPERTIES)
    string(APPEND properties " [==[${property}]==]")
  endforeach()
  file(GENERATE OUTPUT "${include}" CONTENT "set(program [==[$<TARGET_FILE:${target}>]==])
set(listing [==[${listing}]==])
set(alone [==[${ARG_ALONE}]==])
set(long [==[${KELTO_LONG_SUITES}]==])
set(properties [===[${properties}]===])
set(workingDir [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(lister [==[${PROJECT_SOURCE_DIR}/cmake/KeltoTestSuites.cmake]==])
set(cmake [==[${CMAKE_COMMAND}]==])
if(NOT EXISTS \"\${listing}\" OR \"\${program}\" IS_NEWER_THAN \"\${listing}\"
   OR \"\${CMAKE_CURRENT_LIST_FILE}\" IS_NEWER_THAN \"\${listing}\"
   OR \"\${lister}\" IS_NEWER_THAN \"\${listing}\")
  include(\"\${lister}\")
endif()
include(\"\${listing}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include}")
endfunction()

# kelto_test(<name> FOLDER <folder under tests/> LINKS <targets...> [ALONE <Suite.Case>...])
# One test program from every source in the folder, registered with CTest one
# suite to a test, under the label unit.
function(kelto_test name)
  cmake_parse_arguments(ARG "" "FOLDER" "LINKS;ALONE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_FOLDER}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  kelto_test_paths(${name} ${ARG_FOLDER})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gmock GTest::gtest_main)
  kelto_apply_conventions(${name})
  # A hang (a lock never released, a child never reaped) fails instead of
  # stalling CI; a suite runs all its cases within it, on a machine busy
  # enough to take ten times as long as a quiet one.
  kelto_register_suites(${name} ALONE ${ARG_ALONE} PROPERTIES TIMEOUT 1800 LABELS unit)
endfunction()

# kelto_widget_test(<name> FOLDER <folders under tests/...> LINKS <targets...> [ALONE <Suite.Case>...])
# One program of editor widget tests from every source in the folders, with
# the main of tests/KeltoApp/Support (a QApplication, offscreen, over pinned
# fonts and a temporary home), registered with CTest one suite to a test,
# under the label widget.
function(kelto_widget_test name)
  cmake_parse_arguments(ARG "" "" "FOLDER;LINKS;ALONE" ${ARGN})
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
  list(GET ARG_FOLDER 0 firstFolder)
  kelto_test_paths(${name} ${firstFolder})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} KeltoWidgetTestSupport)
  kelto_apply_conventions(${name})
  # The main sets the same environment when it is missing, because ctest
  # lists the tests with its own environment, not the tests'.
  kelto_register_suites(${name} ALONE ${ARG_ALONE}
    PROPERTIES TIMEOUT 1800 LABELS widget ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endfunction()
