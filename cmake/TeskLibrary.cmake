# Gives a library of the toolkit its fixed name and makes it one a user can link.
#
#   tesk_export_library(<target> <name> SUMMARY <text> [PKG_CONFIG <module>...])
#
# After it, <target> is tesk::<name> in the tree and in the installed CMake package, is built as
# libtesk-<name>.a (or libtesk-<name>.so.MAJOR with BUILD_SHARED_LIBS), carries the include
# directory of <tesk/...> and C++20 as usage requirements, and is installed with a tesk-<name>.pc
# file whose Requires follow its links to the toolkit's other libraries. PKG_CONFIG names the
# pkg-config modules of the outside libraries it links, so that the .pc file and the installed
# package can find them again; the library links each as PkgConfig::<MODULE> (the module's name
# in capitals, from pkg_check_modules(<MODULE> IMPORTED_TARGET <module>)).
#
# A new library joins with one call in the top-level CMakeLists.txt. Its headers under src/tesk/
# are installed with the rest (cmake/TeskInstall.cmake), each library's in an include directory
# of its own that only its users have, but for those in an internal/ folder, which are neither
# installed nor in the reference; its folder needs a line in the layering
# table (tools/checklayers.py), and an outside module its Debian development package
# (cmake/TeskPackage.cmake).

set(TESK_SYMBOL_MAP ${CMAKE_CURRENT_LIST_DIR}/tesk-symbols.map)

function(tesk_export_library target name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "SUMMARY" "PKG_CONFIG")
  if(NOT arg_SUMMARY)
    message(FATAL_ERROR "tesk_export_library(${target}): SUMMARY is missing")
  endif()
  add_library(tesk::${name} ALIAS ${target})
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/compat>
    $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  # Installed, the library's headers lie in include/tesk-<name>/, which its users alone are
  # given; include/tesk/ holds a header of the same name that goes on to it, or, for a program
  # that does not link the library, stops the build naming the library to link. The screen-design
  # compiler's header is the tool's own.
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${dir})
  file(GLOB headers ${dir}/*.h)
  if(headers AND NOT folder STREQUAL "tesk/design")
    target_include_directories(${target} PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/tesk-${name}>)
    set_target_properties(${target} PROPERTIES TESK_HEADER_FOLDER ${folder})
  else()
    set_target_properties(${target} PROPERTIES TESK_HEADER_FOLDER "")
  endif()
  target_compile_features(${target} PUBLIC cxx_std_20)
  set_target_properties(${target} PROPERTIES
    EXPORT_NAME ${name}
    OUTPUT_NAME tesk-${name}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    TESK_SUMMARY "${arg_SUMMARY}"
    TESK_PKG_CONFIG "${arg_PKG_CONFIG}")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    # Only the toolkit's own symbols leave a shared library; the library beside it is found
    # wherever the two are installed.
    target_link_options(${target} PRIVATE "LINKER:--version-script=${TESK_SYMBOL_MAP}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${TESK_SYMBOL_MAP})
    set_target_properties(${target} PROPERTIES VISIBILITY_INLINES_HIDDEN ON INSTALL_RPATH "$ORIGIN")
  endif()
  set_property(GLOBAL APPEND PROPERTY TESK_EXPORTED_LIBRARIES ${target})
endfunction()

# tesk_install_programs(<destination> [EXPORT <set>] <target>...): installs programs of the
# toolkit under <destination> (relative to the prefix); built with shared libraries, they find
# them relative to where they are, so the installed tree can move.
function(tesk_install_programs destination)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXPORT" "")
  file(RELATIVE_PATH libdir ${CMAKE_INSTALL_PREFIX}/${destination} ${CMAKE_INSTALL_FULL_LIBDIR})
  foreach(target ${arg_UNPARSED_ARGUMENTS})
    if(BUILD_SHARED_LIBS)
      set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${libdir}")
    endif()
    if(arg_EXPORT)
      install(TARGETS ${target} EXPORT ${arg_EXPORT} RUNTIME DESTINATION ${destination})
    else()
      install(TARGETS ${target} RUNTIME DESTINATION ${destination})
    endif()
  endforeach()
endfunction()
