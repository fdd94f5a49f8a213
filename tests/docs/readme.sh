#!/bin/sh
# The README's form example compiles against the headers as they are.
# usage: readme.sh CXX SOURCE-DIR BUILD-DIR
set -eu
cxx=$1 top=$2 build=$3
example=$(mktemp --suffix=.cpp)
trap 'rm -f "$example"' EXIT
# The first C++ block of the README is the example program.
awk '/^```cpp$/ { if (!done) inside = 1; next } /^```$/ { if (inside) done = 1; inside = 0 } inside' \
    "$top/README.md" >"$example"
grep -q 'int main' "$example" || { echo "no example program in README.md"; exit 1; }
"$cxx" -std=c++20 -fsyntax-only -Wall -Werror -I"$top/src" -I"$build/include" "$example"
echo "the README's example compiles"
