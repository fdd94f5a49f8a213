# tesk_screen_image(<target> <design> <output>): builds the screen image <output> (relative to
# the current binary directory) from the design file <design> (relative to the current source
# directory) whenever either the design or the screenimage tool changes. <target> is built by
# default; make a program depend on it so the image sits next to the program.
#
# The same function serves the toolkit's own tree, a project that adds the tree as a
# subdirectory and one that finds the installed package: all three know the tool as
# tesk::screenimage.
function(tesk_screen_image target design output)
  get_filename_component(design_path ${design} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(output_path ${output} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  add_custom_command(
    OUTPUT ${output_path}
    COMMAND tesk::screenimage compile ${design_path} ${output_path}
    DEPENDS tesk::screenimage ${design_path}
    COMMENT "Compiling screen image ${output}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output_path})
endfunction()
