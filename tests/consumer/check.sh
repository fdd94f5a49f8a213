#!/bin/bash
# The toolkit as an outside project meets it. This folder is such a project: a small form
# program with its own screen design, built one way or another against the toolkit, whose
# -script build runs a script on the headless host and must give the expected transcript.
#   check.sh WAY BUILD-DIR SOURCE-DIR WORK-DIR
# WAY is one of
#   package       BUILD-DIR installed to a scratch prefix, moved, and found with find_package
#   pkgconfig     the same prefix, reached by pkg-config and a plain compiler command
#   subdirectory  SOURCE-DIR added with add_subdirectory
#   fetchcontent  the source package of BUILD-DIR (cpack's source tarball) brought in by FetchContent
#   deb           SOURCE-DIR built with shared libraries and packaged by cpack; the package is
#                 inspected, unpacked with dpkg -x and built against both ways above
#   oldpaths      this project with the include paths of 1.0, as package and as subdirectory:
#                 it builds, each old header warning where it now is
#   headers       every installed header compiled alone, none bringing in a terminal's system
#                 header; none from an internal/ folder, and every other header installed
# In the CMake ways the project's screen tests (tesk_add_screen_test) run through ctest too.
# CXX names the compiler. WORK-DIR is emptied first and left behind for a look after a failure.
set -eu
way=$1 build=$(cd "$2" && pwd) source=$(cd "$3" && pwd) work=$4
here=$(cd "$(dirname "$0")" && pwd)
CXX=${CXX:-c++}
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# run_members DIR: the scripts through DIR/members-script and DIR/inventory-script, in DIR
# where their images were built.
run_members() {
    [ -x "$1/members" ] && [ -x "$1/inventory" ] || fail "a terminal build of the programs is missing"
    (cd "$1" && ./members-script "$here/script" transcript) || fail "members-script failed"
    diff -u "$here/expected" "$1/transcript" || fail "the transcript differs"
    (cd "$1" && ./inventory-script "$here/inventory.script" inventory.transcript) || fail "inventory-script failed"
    diff -u "$here/inventory.expected" "$1/inventory.transcript" || fail "the inventory's transcript differs"
}

# run_kit DIR: the project's screen tests, made with tesk_add_screen_test, pass, the loans' run
# with its clock read more often too (every time stamp moved, nothing seen), which SOUND still
# passes and TIMING does not; one that differs
# fails, prints the first differing screen side by side under a plain ctest, names its actual
# transcript and picture and leaves them; TESK_UPDATE_GOLDEN=1 rewrites its expected transcript
# as it is compared (no notes, no times), after which it passes.
run_kit() {
    local dir=$1 log=$1.ctest.log
    (cd "$dir" && ctest -LE 'mismatch|options' --output-on-failure) >"$log" 2>&1 ||
        { cat "$log"; fail "the screen tests failed"; }
    grep -q "0 tests failed out of 8" "$log" || { cat "$log"; fail "the screen tests did not run"; }
    (cd "$dir" && ./loans-script "$here/loans.script" steady.transcript &&
        ./loans-script --clockwatch "$here/loans.script" clockwatch.transcript) || fail "loans-script failed"
    cmp -s "$dir/steady.transcript" "$dir/clockwatch.transcript" && fail "reading the clock more changed no time"
    diff <(sed 's/ at [0-9.]*$//; s/^\(exit [0-9]*\) .*/\1/; s/^\(dump [a-z]*\) .*/\1/' "$dir/steady.transcript") \
        <(sed 's/ at [0-9.]*$//; s/^\(exit [0-9]*\) .*/\1/; s/^\(dump [a-z]*\) .*/\1/' "$dir/clockwatch.transcript") \
        >/dev/null || fail "reading the clock more changed more than the times"
    (cd "$dir" && ctest -R kit.sound --output-on-failure) >"$log" 2>&1 || { cat "$log"; fail "SOUND counted the times"; }
    (cd "$dir" && ctest -R kit.timing --output-on-failure) >"$log" 2>&1 && { cat "$log"; fail "TIMING passed new times"; }
    grep -q "the 4 screens agree; the first difference is at line" "$log" || { cat "$log"; fail "TIMING: no lines shown"; }
    (cd "$dir" && ctest -L mismatch) >"$log" 2>&1 && { cat "$log"; fail "a differing transcript passed"; }
    grep -q "screen test kit.mismatch: screen 1 (dump at) differs in" "$log" || { cat "$log"; fail "plain ctest shows no report"; }
    grep -q "^  expected: mode 3, 25x80, .* | actual: mode 3, 25x80, " "$log" || { cat "$log"; fail "no screens side by side"; }
    grep -q "actual transcript: $dir/kit.mismatch.actual" "$log" || { cat "$log"; fail "the failure names no transcript"; }
    grep -q "the screens side by side: $dir/kit.mismatch.png" "$log" || { cat "$log"; fail "the failure names no picture"; }
    [ -s "$dir/kit.mismatch.actual" ] && [ -s "$dir/kit.mismatch.png" ] || fail "the failure left no transcript or picture"
    (cd "$dir" && TESK_UPDATE_GOLDEN=1 ctest -L mismatch) >"$log" 2>&1 || { cat "$log"; fail "the rewrite failed"; }
    grep -q "^exit 0$" "$dir/mismatch.expected" || fail "TESK_UPDATE_GOLDEN=1 did not rewrite the transcript"
    grep -q -e '^note ' -e '^dump at [0-9]' "$dir/mismatch.expected" && fail "the rewritten transcript has notes or times"
    (cd "$dir" && ctest -L mismatch) >"$log" 2>&1 || { cat "$log"; fail "the rewritten transcript does not pass"; }
    [ ! -e "$dir/kit.mismatch.actual" ] || fail "a passing screen test left its actual transcript"
}

# with_cmake WAY DIR [CMAKE-ARGS...]: configures and builds this project (from $project) in DIR.
project=$here
with_cmake() {
    local how=$1 dir=$2
    shift 2
    cmake -S "$project" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER="$CXX" -DTESK_FROM="$how" "$@" >"$dir.log" 2>&1 ||
        { cat "$dir.log"; fail "configuring with TESK_FROM=$how"; }
    cmake --build "$dir" >>"$dir.log" 2>&1 || { cat "$dir.log"; fail "building with TESK_FROM=$how"; }
}

# with_pkgconfig PREFIX DIR: builds the program in DIR with a plain compiler command.
with_pkgconfig() {
    local prefix=$1 dir=$2 pcdir
    pcdir=$(dirname "$(find "$prefix" -name tesk-forms.pc)")
    mkdir -p "$dir"
    (
        export PKG_CONFIG_PATH=$pcdir
        cd "$dir"
        "$prefix/bin/screenimage" compile "$here/members.design" MEMBERS.S
        # shellcheck disable=SC2046 # the flags are words
        "$CXX" -std=c++20 -o members-script "$here/members.cpp" "$here/members_script.cpp" \
            $(pkg-config --cflags --libs tesk-forms tesk-headless)
        # shellcheck disable=SC2046
        "$CXX" -std=c++20 -o members "$here/members.cpp" "$here/members_term.cpp" \
            $(pkg-config --cflags --libs tesk-forms tesk-terminal)
        "$prefix/bin/screenimage" compile "$here/supplier.design" SUPPLIER.S
        # shellcheck disable=SC2046
        "$CXX" -std=c++20 -o inventory-script "$here/inventory.cpp" "$here/inventory_script.cpp" \
            $(pkg-config --cflags --libs tesk-ui tesk-headless)
        # shellcheck disable=SC2046
        "$CXX" -std=c++20 -o inventory "$here/inventory.cpp" "$here/inventory_term.cpp" \
            $(pkg-config --cflags --libs tesk-ui tesk-terminal)
    ) || fail "building with pkg-config"
}

# A prefix holds the toolkit's headers under include/tesk and include/tesk-NAME (each library's
# own) alone, so no layer's folder can reach a user's include path bare.
check_include_dir() {
    local other
    other=$(ls "$1/include" | grep -v -x -e tesk -e 'tesk-[a-z]*' || true)
    [ -z "$other" ] || fail "$1/include holds more than tesk/ and tesk-NAME/: $other"
    [ -f "$1/include/tesk/forms/navigate.h" ] || fail "no <tesk/forms/navigate.h>"
    [ -f "$1/include/tesk-forms/tesk/forms/navigate.h" ] || fail "no tesk-forms/tesk/forms/navigate.h"
    [ -f "$1/include/tesk/version.h" ] || fail "no <tesk/version.h>"
}

# A program that includes a library's header without linking the library stops at that
# header, the message naming the library to link; linked, it builds.
check_unlinked_header() {
    local dir=$work/unlinked
    mkdir -p "$dir/src"
    cat >"$dir/src/CMakeLists.txt" <<'EOF2'
cmake_minimum_required(VERSION 3.25)
project(unlinked LANGUAGES CXX)
find_package(tesk 1.1 REQUIRED)
add_executable(without without.cpp)
target_link_libraries(without PRIVATE tesk::ui)
add_executable(with without.cpp)
target_link_libraries(with PRIVATE tesk::ui tesk::headless)
EOF2
    printf '%s\n' '#include <tesk/host/headless/scriptmain.h>' '#include <tesk/ui/ui.h>' \
        'int main(int argc, char** argv) { return tesk::scriptmain(argc, argv, [] { return 0; }); }' \
        >"$dir/src/without.cpp"
    cmake -S "$dir/src" -B "$dir/build" -G Ninja -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_PREFIX_PATH="$1" \
        >"$dir.log" 2>&1 || { cat "$dir.log"; fail "configuring the unlinked program"; }
    cmake --build "$dir/build" --target with >>"$dir.log" 2>&1 || { cat "$dir.log"; fail "building it linked"; }
    cmake --build "$dir/build" --target without >>"$dir.log" 2>&1 && fail "an unlinked library's header compiled"
    grep -q 'scriptmain.h> belongs to tesk::headless: link it' "$dir.log" ||
        { cat "$dir.log"; fail "the failure does not name tesk::headless"; }
}

# The build of this project must reach the toolkit through the prefix, not the source tree.
check_no_source_tree() {
    ! grep -q -- "$source/src" "$1/build.ninja" || fail "the build reaches into the toolkit's source tree"
}

# An installed tree is found relative to where it is: install, then move it.
install_moved() {
    cmake --install "$build" --prefix "$work/installed" >"$work/install.log" || fail "cmake --install"
    mv "$work/installed" "$work/prefix"
    check_include_dir "$work/prefix"
}

case $way in
package)
    install_moved
    with_cmake package "$work/members" -DCMAKE_PREFIX_PATH="$work/prefix"
    check_no_source_tree "$work/members"
    run_members "$work/members"
    run_kit "$work/members"
    check_unlinked_header "$work/prefix"
    ;;
pkgconfig)
    install_moved
    with_pkgconfig "$work/prefix" "$work/members"
    run_members "$work/members"
    ;;
subdirectory | fetchcontent)
    # The tree's include directory, src/, holds tesk/ alone.
    [ "$(ls "$source/src")" = tesk ] || fail "$source/src holds more than tesk/: $(ls "$source/src")"
    if [ "$way" = fetchcontent ]; then
        (cd "$work" && cpack --config "$build/CPackSourceConfig.cmake" >source-package.log 2>&1) ||
            { cat "$work/source-package.log"; fail "the source package"; }
        set -- -DTESK_URL="$(ls "$work"/tesk-*.tar.gz)"
    else
        set -- -DTESK_SOURCE_DIR="$source"
    fi
    # No GoogleTest on the way: the toolkit's tests, benchmarks and demonstrations stay out.
    with_cmake "$way" "$work/members" "$@" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
    ninja -C "$work/members" -t targets all | grep -E '(^|/)(video_tests|windemo|formdemo|video_bench):' &&
        fail "the toolkit's tests, benchmarks or demonstrations are built for a consumer"
    # Warnings are the toolkit's developers' errors, never a user's.
    ! grep -q -- -Werror "$work/members/build.ninja" || fail "warnings are errors in a user's build"
    run_members "$work/members"
    run_kit "$work/members"
    ;;
deb)
    # A Release build (-O3) of what a user builds, with the developers' warnings as errors.
    cmake -S "$source" -B "$work/tesk" -G Ninja -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_SHARED_LIBS=ON -DCMAKE_INSTALL_PREFIX=/usr -DTESK_TESTS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
        >"$work/tesk.log" 2>&1 ||
        { cat "$work/tesk.log"; fail "configuring the shared build"; }
    cmake --build "$work/tesk" >>"$work/tesk.log" 2>&1 || { cat "$work/tesk.log"; fail "the shared build"; }
    (cd "$work/tesk" && cpack -G DEB >>"$work/tesk.log" 2>&1) || { cat "$work/tesk.log"; fail "cpack -G DEB"; }
    deb=$(ls "$work"/tesk/tesk_*.deb)

    # The package holds exactly what the install does.
    DESTDIR="$work/staged" cmake --install "$work/tesk" >/dev/null
    (cd "$work/staged" && find . ! -type d | sed 's|^\./|/|' | sort) >"$work/installed.txt"
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./|/|' | sort >"$work/packaged.txt"
    diff -u "$work/installed.txt" "$work/packaged.txt" || fail "the package is not the install"
    for f in /usr/bin/formdemo /usr/bin/windemo /usr/bin/screenimage /usr/bin/screendiff /usr/bin/teskweb \
        /usr/share/tesk/formdemo/DRV1.S \
        /usr/share/tesk/formdemo/DRV2.S /usr/include/tesk/forms/navigate.h /usr/share/doc/tesk/LICENSE \
        /usr/share/man/man1/formdemo.1 /usr/share/man/man1/windemo.1 /usr/share/man/man1/screenimage.1 \
        /usr/share/man/man1/teskweb.1; do
        grep -qx "$f" "$work/packaged.txt" || fail "the package lacks $f"
    done
    for pc in forms ui terminal headless; do
        grep -q "/usr/lib/.*pkgconfig/tesk-$pc.pc$" "$work/packaged.txt" || fail "the package lacks tesk-$pc.pc"
    done
    grep -q '/usr/lib/.*/cmake/tesk/tesk-config.cmake$' "$work/packaged.txt" || fail "the package lacks tesk-config.cmake"

    # Its dependencies are declared: what the programs and libraries link.
    depends=$(dpkg-deb -f "$deb" Depends)
    for p in libc6 libstdc++6 libtinfo6; do
        case ", $depends" in *", $p "* | *", $p,"* | *", $p") ;; *) fail "Depends lacks $p: $depends" ;; esac
    done
    # The sound system is loaded when first heard: suggested, never a dependency.
    case "$depends" in *sdl* | *libpulse* | *libx11* | *wayland* | *libdrm*) fail "Depends names a graphics or sound library: $depends" ;; esac
    [ "$(dpkg-deb -f "$deb" Suggests)" = "libsdl2-2.0-0" ] || fail "Suggests: $(dpkg-deb -f "$deb" Suggests)"

    dpkg -x "$deb" "$work/root"
    usr=$work/root/usr
    check_include_dir "$usr"
    libdir=$(dirname "$(find "$usr/lib" -name libtesk-forms.so)")

    # Shared libraries: versioned names, the toolkit's own symbols alone, the libraries beside
    # them found wherever the tree lies.
    for name in files platform video text console forms design ui hostbase frame sound picture headless terminal web live; do
        lib=$libdir/libtesk-$name.so.1.1.0
        [ -f "$lib" ] || fail "no $lib"
        [ "$(readlink "$libdir/libtesk-$name.so")" = "libtesk-$name.so.1" ] || fail "libtesk-$name.so is no link to .so.1"
        readelf -d "$lib" | grep -q "SONAME.*\[libtesk-$name\.so\.1\]" || fail "libtesk-$name: soname"
        foreign=$(nm -D --defined-only "$lib" | awk '{ print $3 }' | c++filt |
            grep -v -E '^(tesk::|typeinfo for tesk::|typeinfo name for tesk::|vtable for tesk::|TESK_1$)' || true)
        [ -z "$foreign" ] || fail "libtesk-$name exports what is not the toolkit's: $(echo "$foreign" | head -5)"
        nm -D --defined-only "$lib" | grep -q ' T _ZN4tesk' || fail "libtesk-$name exports no functions"
    done
    (cd "$work/root" && LD_LIBRARY_PATH='' ldd usr/bin/windemo usr/libexec/tesk/formdemo usr/bin/screenimage usr/bin/screendiff) |
        grep 'not found' && fail "an installed program does not find its libraries"

    with_cmake package "$work/members" -DCMAKE_PREFIX_PATH="$usr"
    check_no_source_tree "$work/members"
    run_members "$work/members"
    run_kit "$work/members"
    with_pkgconfig "$usr" "$work/members-pc"
    LD_LIBRARY_PATH=$libdir run_members "$work/members-pc"
    ;;
oldpaths)
    # The same program as written for 1.0: the headers at their old places, version 1.0 asked for.
    project=$work/old
    mkdir -p "$project"
    cp "$here"/* "$project"/
    sed -i -e 's#<tesk/pc/#<tesk/video/pc/#' -e 's#<tesk/host/[a-z]*/#<tesk/video/host/#' "$project"/*.cpp "$project"/*.h
    sed -i 's/find_package(tesk 1\.1 /find_package(tesk 1.0 /' "$project/CMakeLists.txt"
    old=$(grep -ho '<tesk/video/[a-z/]*\.h>' "$project"/*.cpp "$project"/*.h | tr -d '<>' | sort -u)
    [ "$(echo "$old" | wc -l)" -ge 3 ] || fail "the old-path copy includes too few old headers: $old"
    install_moved
    with_cmake package "$work/members" -DCMAKE_PREFIX_PATH="$work/prefix"
    with_cmake subdirectory "$work/members-sub" -DTESK_SOURCE_DIR="$source" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
    for log in "$work/members.log" "$work/members-sub.log"; do
        for h in $old; do
            new=$(sed -n "s#.*<$h> is deprecated: include <\(tesk/[a-z/]*\.h\)>.*#\1#p" "$log" | head -1)
            [ -n "$new" ] || fail "no warning for $h in $log"
            [ -f "$work/prefix/include/$new" ] || fail "$h names $new, which is not installed"
        done
    done
    run_members "$work/members"
    run_members "$work/members-sub"
    ;;
headers)
    install_moved
    inc=$work/prefix/include
    find "$work/prefix/include" -path '*/internal/*' | grep . && fail "headers of an internal/ folder are installed"
    # Each library's own directory, as its users have it.
    own=()
    for d in "$work"/prefix/include/tesk-*; do own+=(-I"$d"); done
    # Every header of the tree outside internal/ (and the tool's own design/) is installed.
    (cd "$source/src" && find tesk -name '*.h' ! -path '*/internal/*' ! -path 'tesk/design/*') | while read -r h; do
        [ -f "$inc/$h" ] || fail "$h is not installed"
    done
    # Each alone, as a user's first include: whole, free of warnings (conversions too), and
    # with no system header of a terminal on the way in (those are a host's own business).
    faults=0
    for h in $(cd "$inc" && find tesk -name '*.h' | sort); do
        printf '#include <%s>\n' "$h" >"$work/one.cpp"
        case $h in tesk/video/pc/* | tesk/video/host/*) warn="" ;; *) warn=-Werror ;; esac
        if ! "$CXX" -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Wconversion $warn -H -I"$inc" "${own[@]}" "$work/one.cpp" \
            >"$work/one.log" 2>&1; then
            echo "FAIL: <$h> does not compile alone:" >&2
            grep -v '^\.' "$work/one.log" >&2
            faults=$((faults + 1))
            continue
        fi
        brought=$(grep -E '^\.+ .*/(termios\.h|termio\.h|term\.h|curses\.h|ncurses\.h|ncursesw/.*|sys/ioctl\.h|SDL2/.*)$' \
            "$work/one.log" | sed 's/^\.* //' | tr '\n' ' ')
        [ -z "$brought" ] || { echo "FAIL: <$h> brings in $brought" >&2; faults=$((faults + 1)); }
        case $h in tesk/video/pc/* | tesk/video/host/*)
            grep -q "#warning.*is deprecated" "$work/one.log" || grep -q "warning: .*is deprecated" "$work/one.log" ||
                { echo "FAIL: <$h> compiles without its warning" >&2; faults=$((faults + 1)); } ;;
        esac
    done
    [ "$faults" = 0 ] || fail "$faults installed header(s) at fault"
    echo "every installed header compiles alone: $(cd "$inc" && find tesk -name '*.h' | wc -l)"
    ;;
*)
    fail "unknown way '$way'"
    ;;
esac
echo "the consumer builds and runs: $way"
