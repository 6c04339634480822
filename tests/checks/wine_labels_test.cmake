# Every case against a Windows exe carries the labels "wine" and its
# system's and a time-out, and there are as many as the native end-to-end
# and reliability cases together, with the prefix's start and stop: what
# `ctest -L win64` and `-L win32` select is the whole suite under Wine.
# Usage: cmake -DCTEST=ctest -DBUILD_DIR=build/release -P labels_test.cmake
cmake_minimum_required(VERSION 3.20)

function(count_of out)
  execute_process(COMMAND ${CTEST} -N ${ARGN} WORKING_DIRECTORY ${BUILD_DIR}
    OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
  if(failed OR NOT listing MATCHES "Total Tests: ([0-9]+)")
    message(FATAL_ERROR "ctest -N ${ARGN} in ${BUILD_DIR} failed: ${listing}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# The gtest cases: their names start with the suite's, in capitals (the
# shell tests of the Linux host, "host.*", carry the label e2e too).
count_of(e2e -L "^e2e$" -R "^[A-Z]")
count_of(reliability -L "^reliability$" -R "^[A-Z]")
if(e2e EQUAL 0 OR reliability EQUAL 0)
  message(FATAL_ERROR "no native end-to-end (${e2e}) or reliability (${reliability}) case")
endif()
math(EXPR expected "${e2e} + ${reliability} + 2")

set(faults 0)
set(checked "")
foreach(system win64 win32)
  count_of(named -R "^${system}\\.")
  if(named EQUAL 0)
    continue()  # no exe of this system in the build
  endif()
  count_of(labelled -L "^${system}$")
  count_of(wine -L "^wine$" -R "^${system}\\.")
  if(NOT named EQUAL expected OR NOT labelled EQUAL expected OR NOT wine EQUAL expected)
    message(SEND_ERROR "${system}: ${named} cases, ${labelled} labelled ${system}, ${wine} "
      "labelled wine; ${expected} expected (${e2e} end-to-end, ${reliability} reliability, "
      "the prefix's start and stop)")
    math(EXPR faults "${faults} + 1")
  endif()
  execute_process(COMMAND ${CTEST} --show-only=json-v1 -R "^${system}\\."
    WORKING_DIRECTORY ${BUILD_DIR} OUTPUT_VARIABLE json)
  string(JSON tests GET "${json}" tests)
  string(JSON length LENGTH "${tests}")
  math(EXPR last "${length} - 1")
  set(untimed 0)
  foreach(index RANGE ${last})
    string(JSON test GET "${tests}" ${index})
    if(NOT test MATCHES "\"name\" *: *\"TIMEOUT\"")
      string(JSON name GET "${test}" name)
      message(SEND_ERROR "${name} has no time-out")
      math(EXPR untimed "${untimed} + 1")
    endif()
  endforeach()
  if(untimed GREATER 0)
    math(EXPR faults "${faults} + 1")
  endif()
  list(APPEND checked "${system}: ${length}")
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "the Wine cases lost labels or time-outs")
endif()
list(JOIN checked ", " checked)
message(STATUS "every Wine case labelled and timed (${checked}; none when no exe is given)")
