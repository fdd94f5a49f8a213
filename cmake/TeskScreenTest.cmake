# tesk_add_screen_test(<name> PROGRAM <program> SCRIPT <script> EXPECTED <transcript>
#                      [ARGS <arg>...] [WORKING_DIRECTORY <dir>])
#
# A CTest test <name> that runs <program> (a target or a path: a program's build on the headless
# host, whose main hands its command line to tesk::scriptmain) on <script> and compares the
# transcript with <transcript> byte for byte. ARGS come before the script on the command line
# (a program's own arguments); the program runs in WORKING_DIRECTORY (by default the current
# binary directory, where tesk_screen_image puts its images). <script> and <transcript> are
# relative to the current source directory.
#
# A failure leaves the actual transcript as <name>.actual and, where a screen differs, the two
# screens side by side as <name>.png, both in the current binary directory, and names them.
# Run the tests with TESK_UPDATE_GOLDEN=1 in the environment to write the actual transcripts over
# the expected ones instead (then read the change, as any other).
#
# The same function serves the toolkit's own tree, a project that adds the tree as a subdirectory
# and one that finds the installed package, through the tool tesk::screendiff.
# Kept where a project that adds the toolkit as its subdirectory sees it too.
set_property(GLOBAL PROPERTY TESK_SCREEN_TEST_RUN ${CMAKE_CURRENT_LIST_DIR}/TeskScreenTestRun.cmake)

function(tesk_add_screen_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PROGRAM;SCRIPT;EXPECTED;WORKING_DIRECTORY" "ARGS")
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
  get_property(run GLOBAL PROPERTY TESK_SCREEN_TEST_RUN)
  # The arguments travel as one list; a semicolon inside one would split it.
  string(REPLACE ";" "\\;" args "${arg_ARGS}")
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=${program} "-DARGS=${args}" -DSCRIPT=${script}
                   -DEXPECTED=${expected} -DACTUAL=${CMAKE_CURRENT_BINARY_DIR}/${name}.actual
                   -DPICTURE=${CMAKE_CURRENT_BINARY_DIR}/${name}.png -DSCREENDIFF=$<TARGET_FILE:tesk::screendiff>
                   -P ${run}
           WORKING_DIRECTORY ${arg_WORKING_DIRECTORY})
endfunction()
