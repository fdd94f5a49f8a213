# What `cmake --install` puts under the prefix for a user of the libraries: the libraries
# exported by tesk_export_library(), their headers, the screenimage and screendiff tools, a
# relocatable CMake package (find_package(tesk), with the screen-test kit) and a pkg-config file
# for each library. A library joins all of it
# through its tesk_export_library() line alone. Programs install themselves where they are built,
# under if(TESK_INSTALL), with tesk_install_programs() (see demos/CMakeLists.txt), and their data
# under ${CMAKE_INSTALL_DATADIR}/tesk/PROGRAM/, and docs/CMakeLists.txt installs each one's
# manual page beside them; the Debian package (TeskPackage.cmake) takes whatever is installed.
include(CMakePackageConfigHelpers)

get_property(tesk_libraries GLOBAL PROPERTY TESK_EXPORTED_LIBRARIES)
set(tesk_cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/tesk)
set(tesk_pkgconfigdir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS ${tesk_libraries} EXPORT tesk-targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
tesk_install_programs(${CMAKE_INSTALL_BINDIR} EXPORT tesk-targets screenimage screendiff)
if(TARGET teskweb)
  tesk_install_programs(${CMAKE_INSTALL_BINDIR} teskweb)
endif()

# The headers keep their folders: <tesk/forms/navigate.h>. Each library's lie under an include
# directory of its own, include/tesk-NAME/tesk/..., given to its users alone (its CMake target, its
# pkg-config module); include/tesk/ holds for each a header of the same name that goes on to it
# (#include_next) or, in a program that does not link the library, stops the build naming it. A
# folder's internal/ is its own, and the screen-design compiler's header the tool's own (its
# library is installed for the face). The headers at their places before 1.1 forward to the new
# ones, with a warning.
foreach(target ${tesk_libraries})
  get_target_property(folder ${target} TESK_HEADER_FOLDER)
  if(NOT folder)
    continue()
  endif()
  get_target_property(name ${target} EXPORT_NAME)
  file(GLOB headers RELATIVE ${PROJECT_SOURCE_DIR}/src/${folder} ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
  foreach(header ${headers})
    set(path ${folder}/${header})
    set(stub ${PROJECT_BINARY_DIR}/include-stubs/${path})
    file(WRITE ${stub}.new
         "// <${path}> is the tesk::${name} library's, in include/tesk-${name}/.\n"
         "#pragma once\n"
         "#pragma GCC system_header\n"
         "#if __has_include_next(<${path}>)\n"
         "#include_next <${path}>\n"
         "#else\n"
         "#error \"<${path}> belongs to tesk::${name}: link it (target_link_libraries(... tesk::${name}), or pkg-config's tesk-${name})\"\n"
         "#endif\n")
    file(COPY_FILE ${stub}.new ${stub} ONLY_IF_DIFFERENT)
    file(REMOVE ${stub}.new)
    get_filename_component(subdir ${path} DIRECTORY)
    install(FILES ${stub} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${subdir})
    install(FILES ${PROJECT_SOURCE_DIR}/src/${path} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tesk-${name}/${subdir})
  endforeach()
endforeach()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/compat/tesk/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tesk
        FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_BINARY_DIR}/include/tesk/version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tesk)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The outside libraries' pkg-config modules, found again by the package where the toolkit's
# libraries are static (a shared library has them linked in already).
set(tesk_outside_modules "")
foreach(target ${tesk_libraries})
  get_target_property(modules ${target} TESK_PKG_CONFIG)
  list(APPEND tesk_outside_modules ${modules})
endforeach()
list(REMOVE_DUPLICATES tesk_outside_modules)
if(BUILD_SHARED_LIBS)
  set(tesk_outside_modules "")
endif()

install(EXPORT tesk-targets NAMESPACE tesk:: DESTINATION ${tesk_cmakedir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/tesk-config.cmake.in
                              ${PROJECT_BINARY_DIR}/tesk-config.cmake INSTALL_DESTINATION ${tesk_cmakedir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tesk-config-version.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tesk-config.cmake ${PROJECT_BINARY_DIR}/tesk-config-version.cmake
              ${CMAKE_CURRENT_LIST_DIR}/TeskScreenImage.cmake ${CMAKE_CURRENT_LIST_DIR}/TeskScreenTest.cmake
              ${CMAKE_CURRENT_LIST_DIR}/TeskScreenTestRun.cmake ${CMAKE_CURRENT_LIST_DIR}/TeskScreenTestReport.cmake
        DESTINATION ${tesk_cmakedir})

# tesk-NAME.pc for each library, its prefix found from where the file is, so that the installed
# tree (a scratch prefix, a package unpacked anywhere) can move.
file(RELATIVE_PATH pc_to_prefix ${CMAKE_INSTALL_PREFIX}/${tesk_pkgconfigdir} ${CMAKE_INSTALL_PREFIX})
foreach(target ${tesk_libraries})
  get_target_property(name ${target} EXPORT_NAME)
  get_target_property(summary ${target} TESK_SUMMARY)
  get_target_property(modules ${target} TESK_PKG_CONFIG)
  get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  get_target_property(folder ${target} TESK_HEADER_FOLDER)
  set(own_include "")
  if(folder)
    set(own_include " -I\${includedir}/tesk-${name}")
  endif()
  set(requires "")
  foreach(link ${links})
    # A static library's private links are still needed to link it.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
    if(link IN_LIST tesk_libraries)
      get_target_property(link_name ${link} EXPORT_NAME)
      list(APPEND requires tesk-${link_name})
    endif()
  endforeach()
  set(requires_private "")
  if(modules)
    if(BUILD_SHARED_LIBS)
      list(APPEND requires_private ${modules})
    else()
      list(APPEND requires ${modules})
    endif()
  endif()
  list(JOIN requires ", " requires)
  list(JOIN requires_private ", " requires_private)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/tesk.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/tesk-${name}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/tesk-${name}.pc DESTINATION ${tesk_pkgconfigdir})
endforeach()
