# Helpers that give every target of ours the same warnings and include root.

# Records are aggregates whose optional fields default to absent, and they are
# built with designated initializers that name only what is set; g++ 12 warns
# about every member left out, so that one warning of -Wextra is off.
function(kelto_apply_conventions target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers)
endfunction()

# kelto_module(<name> SOURCES <files...> [LINKS <targets...>])
# One engine module: a static library that may link only the modules below it.
function(kelto_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  kelto_apply_conventions(${name})
endfunction()

# kelto_test(<name> SOURCES <files...> LINKS <targets...>)
function(kelto_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gmock GTest::gtest_main)
  kelto_apply_conventions(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
endfunction()
