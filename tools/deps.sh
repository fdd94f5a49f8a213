#!/bin/sh
# Installs, through apt-get, what this machine lacks for one purpose:
#   tools/deps.sh build   building and running the programs (./run)
#   tools/deps.sh test    that, and building everything and running every test (./test; the default)
#   tools/deps.sh bench   all that, and the benchmarks (bench/run.sh)
# What is present is not installed again, however it came, and when nothing is missing
# apt is never called. Without apt-get it names what is missing and fails. The browser
# tests' driver (playwright-core, from npm) goes into tests/web/node_modules and the dBase
# tables' writer (dbffile) into tests/cardfile/dbf/node_modules; the browser benchmark's
# peer (xterm.js, ws, node-pty) into bench/web/node_modules; none committed.
set -eu

# One package a line: the Debian package, then how to see that what it gives is here
# without asking dpkg (a command, a pkg-config module, or a file).
build_needs='
cmake           cmd cmake
ninja-build     cmd ninja
g++             cmd g++
pkg-config      cmd pkg-config
libncurses-dev  pc  tinfo
libsdl2-dev     pc  sdl2
libpng-dev      pc  libpng
libgif-dev      file /usr/include/gif_lib.h
zlib1g-dev      pc  zlib
libsqlite3-dev  pc  sqlite3
libpq-dev       pc  libpq
libcsv-dev      file /usr/include/csv.h
libwebsockets-dev pc libwebsockets
libcairo2-dev   pc  cairo-pdf
libfreetype-dev pc  freetype2
fonts-dejavu-core file /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
'
test_needs='
libpulse-dev    pc  libpulse-simple
clang           cmd clang++
libclang-rt-dev rt  asan
clang-format    cmd clang-format
clang-tidy      cmd clang-tidy
googletest      file /usr/src/googletest/CMakeLists.txt
libgtest-dev    file /usr/include/gtest/gtest.h
libgmock-dev    file /usr/include/gmock/gmock.h
libbenchmark-dev file /usr/include/benchmark/benchmark.h
doxygen         cmd doxygen
pngcheck        cmd pngcheck
console-data    file /usr/share/consolefonts/default8x16.psf.gz
sqlite3         cmd sqlite3
postgresql      glob /usr/lib/postgresql/*/bin/initdb
pgbouncer       file /usr/sbin/pgbouncer
strace          cmd strace
tmux            cmd tmux
dpkg-dev        cmd dpkg-shlibdeps
file            cmd file
python3         cmd python3
groff-base      cmd groff
nodejs          cmd node
npm             cmd npm
chromium        cmd chromium
openssl         cmd openssl
pulseaudio      cmd pulseaudio
pulseaudio-utils cmd parecord
pipewire-bin    cmd pipewire
pipewire-pulse  cmd pipewire-pulse
wireplumber     cmd wireplumber
dbus-daemon     cmd dbus-daemon
python3-dbfread file /usr/lib/python3/dist-packages/dbfread/__init__.py
python3-dbf     file /usr/lib/python3/dist-packages/dbf/__init__.py
poppler-utils   cmd pdftotext
qpdf            cmd qpdf
cups            file /usr/sbin/cupsd
cups-client     cmd lp
'
bench_needs='
libbenchmark-dev file /usr/include/benchmark/benchmark.h
python3         cmd python3
dialog          cmd dialog
whiptail        cmd whiptail
strace          cmd strace
time            file /usr/bin/time
make            cmd make
libnode-dev     file /usr/include/node/node.h
'

case ${1:-test} in
build) needs=$build_needs ;;
test) needs=$build_needs$test_needs ;;
bench) needs=$build_needs$test_needs$bench_needs ;;  # its build is the tests' GCC build
*)
    echo "usage: tools/deps.sh [build|test|bench]" >&2
    exit 2
    ;;
esac

present() {  # KIND WHAT
    case $1 in
    cmd) command -v "$2" >/dev/null 2>&1 ;;
    pc) command -v pkg-config >/dev/null 2>&1 && pkg-config --exists "$2" ;;
    file) [ -e "$2" ] ;;
    glob) for f in $2; do [ -e "$f" ] && return 0; done; return 1 ;;
    # A sanitizer runtime of the clang that builds the sanitizer build.
    rt) command -v clang++ >/dev/null 2>&1 && ls "$(clang++ -print-resource-dir)"/lib/linux/libclang_rt."$2"-* >/dev/null 2>&1 ;;
    esac
}

installed() {  # PACKAGE, as dpkg knows it, where there is a dpkg
    command -v dpkg-query >/dev/null 2>&1 && dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"
}

missing=""
while read -r package kind what; do
    [ -n "$package" ] || continue
    case " $missing " in *" $package "*) continue ;; esac
    present "$kind" "$what" || installed "$package" || missing="$missing $package"
done <<EOF
$needs
EOF
npm_needs() {  # the tests' npm packages, at the versions each package-lock.json pins
    case ${1:-test} in build) return 0 ;; esac
    tests=$(dirname "$0")/../tests
    # The browser tests' driver, and the dBase tables' writer for cardfile's import tests.
    for need in web:playwright-core cardfile/dbf:dbffile; do
        dir=$tests/${need%%:*}
        [ -d "$dir/node_modules/${need#*:}" ] && continue
        echo "installing: ${need#*:} (npm)"
        npm ci --prefix "$dir" --no-audit --no-fund --loglevel=error
    done
    [ "${1:-test}" = bench ] || return 0
    # The peer's pseudo-terminals are built here (node-pty), against the system's Node
    # headers rather than ones fetched.
    dir=$(dirname "$0")/../bench/web
    [ -e "$dir/node_modules/node-pty/build/Release/pty.node" ] && return 0
    echo "installing: @xterm/xterm, ws, node-pty (npm)"
    npm_config_nodedir=${npm_config_nodedir:-/usr} npm ci --prefix "$dir" --no-audit --no-fund --loglevel=error
}
if [ -z "$missing" ]; then
    npm_needs "${1:-test}"
    exit 0
fi

if ! command -v apt-get >/dev/null 2>&1; then
    echo "tools/deps.sh: this machine lacks what these Debian packages give, and has no apt-get to install them:" >&2
    echo "   $missing" >&2
    echo "Install them (or the same tools under your system's names) and run this again." >&2
    exit 1
fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "tools/deps.sh: not root and no sudo; as root, run: apt-get install$missing" >&2
        exit 1
    fi
    sudo=sudo
fi
echo "installing:$missing"
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
npm_needs "${1:-test}"
