# After a ctest run (CTestCustom.cmake's CTEST_CUSTOM_POST_TEST): prints what each failing screen
# test of the run reported, which a plain `ctest` does not show, and clears the reports.
#   cmake -DREPORTS=<dir> -P this file
file(GLOB reports ${REPORTS}/*.txt)
if(NOT reports)
  return()
endif()
list(SORT reports)
# On standard output, which ctest shows.
execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${reports})
file(REMOVE ${reports})
