# Run by ctest, not by cmake: lists a GoogleTest program's suites and writes
# the CTest file that registers one test per suite. A process then runs all
# the cases of a suite, which costs one start-up (a QApplication, the fonts)
# instead of one per case.
#
# Variables, set by the include file that kelto_register_suites generates:
#   program     the test program
#   listing     the CTest file to write
#   alone       cases (Suite.Case) that run in a process of their own
#   long        suites that take long, started first and given longer
#   properties  the tests' properties, as set_tests_properties takes them
#   workingDir  where the tests run
#   cmake       the cmake program, which stands in for a test that cannot run

# ctest reads this file with every policy at its old behaviour: if() would
# not know IN_LIST.
cmake_policy(SET CMP0057 NEW)

execute_process(
  COMMAND "${program}" --gtest_list_tests
  WORKING_DIRECTORY "${workingDir}"
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE result
  TIMEOUT 120)
if(NOT result EQUAL 0)
  # A program that cannot list its tests fails as one test, named after it,
  # instead of silently running none.
  get_filename_component(name "${program}" NAME)
  file(WRITE "${listing}"
    "add_test([==[${name}]==] \"${program}\" --gtest_list_tests)\n"
    "set_tests_properties([==[${name}]==] PROPERTIES ${properties})\n")
  return()
endif()

# A suite line starts in the first column and ends in "." (a typed suite adds
# "  # TypeParam = …"); its cases follow, indented.
string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(suites "")
set(cases "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
  elseif(line MATCHES "^  ([^ ]+)")
    list(APPEND cases "${suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()

set(content "")
foreach(suite IN LISTS suites)
  set(filter "${suite}.*")
  set(excluded "")
  foreach(case IN LISTS alone)
    if(case MATCHES "^${suite}\\.")
      list(APPEND excluded "${case}")
    endif()
  endforeach()
  if(excluded)
    list(JOIN excluded ":" negative)
    string(APPEND filter "-${negative}")
  endif()
  set(cost "")
  if(suite IN_LIST long)
    # Its time-out only ends a run that hangs: on a loaded machine, or in the
    # sanitiser build, it takes several times as long as on a quiet one.
    set(cost " COST 500 TIMEOUT 3600")
  endif()
  string(APPEND content
    "add_test([==[${suite}]==] \"${program}\" [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY \"${workingDir}\" ${properties}${cost})\n")
endforeach()
foreach(case IN LISTS alone)
  if(case IN_LIST cases)
    string(APPEND content
      "add_test([==[${case}]==] \"${program}\" [==[--gtest_filter=${case}]==])\n")
  else()
    # A case renamed or removed would otherwise run nothing and pass.
    string(APPEND content
      "add_test([==[${case}]==] \"${cmake}\" -E false [==[no such test case to run alone]==])\n")
  endif()
  string(APPEND content
    "set_tests_properties([==[${case}]==] PROPERTIES WORKING_DIRECTORY \"${workingDir}\" ${properties})\n")
endforeach()
file(WRITE "${listing}" "${content}")
