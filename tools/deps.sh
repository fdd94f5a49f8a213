#!/bin/sh
# Installs, through apt-get, whatever the build and the tests need and this machine lacks.
set -eu
packages="cmake ninja-build g++ clang clang-format clang-tidy libsdl2-dev libpng-dev libgif-dev console-data libsqlite3-dev sqlite3 libcsv-dev doxygen pngcheck dpkg-dev file libclang-rt-dev pkg-config libncurses-dev googletest libgtest-dev libgmock-dev libbenchmark-dev tmux python3 dialog whiptail"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
