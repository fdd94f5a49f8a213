# tesk_add_screen_test(<name> PROGRAM <program> SCRIPT <script> EXPECTED <transcript>
#                      [ARGS <arg>...] [WORKING_DIRECTORY <dir>] [SOUND] [TIMING])
#
# A CTest test <name> that runs <program> (a target or a path: a program's build on the headless
# host, whose main hands its command line to tesk::scriptmain) on <script> and compares what its
# user saw with <transcript>: every screen dumped (characters, colours, cursor), the program's
# output and how it ended. The speaker's notes (key clicks, tunes) count only with SOUND, and the
# virtual time stamps of dumps, notes and the end only with TIMING, so that a change nobody sees
# (a check that reads the clock, a click) leaves the test passing. ARGS come before the script on
# the command line (a program's own arguments); the program runs in WORKING_DIRECTORY (by default
# the current binary directory, where tesk_screen_image puts its images). <script> and
# <transcript> are relative to the current source directory.
#
# The headless PC starts on Friday 30 September 1988 at 10:00:00 (what tesk::ui::today() and the
# forms' dates read); a script's `start YYYY-MM-DD HH:MM:SS` line sets another day. TESK_SOUND=off
# keeps the notes out of the transcript.
#
# A failure prints the first screen that differs as text, the expected and actual rows side by
# side with the changed rows and cells marked (or the first lines that differ, when the screens
# agree), leaves the actual transcript as <name>.actual and, where a screen differs, the two
# screens side by side as <name>.png, both in the current binary directory, and names them. The
# same report is printed again at the end of a plain `ctest` run, which shows no test's output.
# Run the tests with TESK_UPDATE_GOLDEN=1 in the environment to write the actual transcripts over
# the expected ones instead, as they are compared (then read the change, as any other).
#
# The same function serves the toolkit's own tree, a project that adds the tree as a subdirectory
# and one that finds the installed package, through the tool tesk::screendiff.
# Kept where a project that adds the toolkit as its subdirectory sees it too.
set_property(GLOBAL PROPERTY TESK_SCREEN_TEST_RUN ${CMAKE_CURRENT_LIST_DIR}/TeskScreenTestRun.cmake)
set_property(GLOBAL PROPERTY TESK_SCREEN_TEST_REPORT ${CMAKE_CURRENT_LIST_DIR}/TeskScreenTestReport.cmake)

function(tesk_add_screen_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "SOUND;TIMING" "PROGRAM;SCRIPT;EXPECTED;WORKING_DIRECTORY" "ARGS")
  foreach(required PROGRAM SCRIPT EXPECTED)
    if(NOT arg_${required})
      message(FATAL_ERROR "tesk_add_screen_test(${name}): ${required} is missing")
    endif()
  endforeach()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tesk_add_screen_test(${name}): unexpected ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(TARGET ${arg_PROGRAM})
    set(program $<TARGET_FILE:${arg_PROGRAM}>)
  else()
    set(program ${arg_PROGRAM})
  endif()
  get_filename_component(script ${arg_SCRIPT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(expected ${arg_EXPECTED} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(sound OFF)
  set(timing OFF)
  if(arg_SOUND)
    set(sound ON)
  endif()
  if(arg_TIMING)
    set(timing ON)
  endif()
  get_property(run GLOBAL PROPERTY TESK_SCREEN_TEST_RUN)
  _tesk_screen_test_reports(reports)
  # The arguments travel as one list; a semicolon inside one would split it.
  string(REPLACE ";" "\\;" args "${arg_ARGS}")
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DNAME=${name} -DPROGRAM=${program} "-DARGS=${args}" -DSCRIPT=${script}
                   -DEXPECTED=${expected} -DACTUAL=${CMAKE_CURRENT_BINARY_DIR}/${name}.actual
                   -DPICTURE=${CMAKE_CURRENT_BINARY_DIR}/${name}.png -DSCREENDIFF=$<TARGET_FILE:tesk::screendiff>
                   -DSOUND=${sound} -DTIMING=${timing} -DREPORTS=${reports} -P ${run}
           WORKING_DIRECTORY ${arg_WORKING_DIRECTORY})
endfunction()

# The directory where failing screen tests leave their reports, and, once per build tree, the
# lines of CTestCustom.cmake that empty it before a ctest run and print it after one.
function(_tesk_screen_test_reports out)
  set(reports ${CMAKE_BINARY_DIR}/tesk-screen-reports)
  set(${out} ${reports} PARENT_SCOPE)
  get_property(done GLOBAL PROPERTY TESK_SCREEN_TEST_CUSTOM)
  if(done)
    return()
  endif()
  set_property(GLOBAL PROPERTY TESK_SCREEN_TEST_CUSTOM ON)
  get_property(report GLOBAL PROPERTY TESK_SCREEN_TEST_REPORT)
  set(lines "# Screen tests (tesk_add_screen_test): their reports emptied before a run, shown after it.\n"
            "list(APPEND CTEST_CUSTOM_PRE_TEST \"\\\"${CMAKE_COMMAND}\\\" -E rm -rf \\\"${reports}\\\"\")\n"
            "list(APPEND CTEST_CUSTOM_POST_TEST \"\\\"${CMAKE_COMMAND}\\\" \\\"-DREPORTS=${reports}\\\" -P \\\"${report}\\\"\")\n")
  string(CONCAT lines ${lines})
  file(WRITE ${CMAKE_BINARY_DIR}/TeskScreenTests.ctest "${lines}")
  # A project's own CTestCustom.cmake keeps its lines; ours join it once.
  set(custom ${CMAKE_BINARY_DIR}/CTestCustom.cmake)
  set(include "include(\"${CMAKE_BINARY_DIR}/TeskScreenTests.ctest\" OPTIONAL)\n")
  set(have "")
  if(EXISTS ${custom})
    file(READ ${custom} have)
  endif()
  string(FIND "${have}" "${include}" at)
  if(at EQUAL -1)
    file(APPEND ${custom} "${include}")
  endif()
endfunction()
