# `cpack -G DEB` in the build directory: one Debian package holding exactly what
# `cmake --install` installs (configure with -DCMAKE_INSTALL_PREFIX=/usr, as Debian places it).
set(CPACK_PACKAGE_NAME tesk)
set(CPACK_PACKAGE_VENDOR "The TESK developers")
set(CPACK_PACKAGE_CONTACT "The TESK developers <tesk@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Text screens and data-entry forms for the terminal")
set(CPACK_PACKAGE_DESCRIPTION "A toolkit for text-mode data-entry programs written the way they were
 written for the PC under DOS, run in a terminal or headless under a script: the libraries, their
 headers, CMake and pkg-config files, the screenimage and screendiff tools and two demonstrations.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}_${PROJECT_VERSION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
# What the programs and shared libraries need at run time, read from the binaries; the package's
# own shared libraries are found inside it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The speaker speaks to a PulseAudio server itself; SDL2 is loaded when a note first plays
# where none answers, and without it the bell stands in.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libsdl2-2.0-0")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "")
foreach(target ${tesk_libraries})
  get_target_property(dir ${target} BINARY_DIR)
  list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${dir})
endforeach()
# What building against the package needs: static libraries link the outside libraries
# themselves, found through their development packages (one per pkg-config module).
set(tesk_deb_dev_packages tinfo=libncurses-dev sdl2=libsdl2-dev libpng=libpng-dev libgif=libgif-dev
                          zlib=zlib1g-dev sqlite3=libsqlite3-dev freetype2=libfreetype-dev)
set(tesk_deb_depends "")
if(NOT BUILD_SHARED_LIBS)
  foreach(module ${tesk_outside_modules})
    set(found "")
    foreach(pair ${tesk_deb_dev_packages})
      string(REPLACE "=" ";" pair ${pair})
      list(GET pair 0 pair_module)
      list(GET pair 1 pair_package)
      if(pair_module STREQUAL module)
        set(found ${pair_package})
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "TeskPackage.cmake: no Debian package named for the pkg-config module ${module}")
    endif()
    list(APPEND tesk_deb_depends ${found})
  endforeach()
endif()
list(JOIN tesk_deb_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_GENERATOR DEB)

# `cpack --config CPackSourceConfig.cmake`: the source tree as tesk-VERSION.tar.gz, for
# FetchContent by URL; the build directories and git's own files stay out.
string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" source_regex "${PROJECT_SOURCE_DIR}")
string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" binary_regex "${PROJECT_BINARY_DIR}")
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_INSTALLED_DIRECTORIES "${PROJECT_SOURCE_DIR};/")
set(CPACK_SOURCE_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}")
set(CPACK_SOURCE_IGNORE_FILES "^${source_regex}/build/" "^${source_regex}/\\.git(/|$)" "^${binary_regex}/")
include(CPack)
