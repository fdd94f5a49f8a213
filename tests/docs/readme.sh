#!/bin/sh
# The README's form examples compile against the headers as they are.
# usage: readme.sh CXX SOURCE-DIR BUILD-DIR
set -eu
cxx=$1 top=$2 build=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Every C++ block of the README that has a main is an example program: the field tables'
# form and the same form on the face.
awk -v dir="$dir" '/^```cpp$/ { n++; inside = 1; next } /^```$/ { inside = 0 } inside { print > (dir "/example" n ".cpp") }' \
    "$top/README.md"
count=0
for example in "$dir"/example*.cpp; do
    grep -q 'int main' "$example" || continue
    "$cxx" -std=c++20 -fsyntax-only -Wall -Werror -I"$top/src" -I"$build/include" "$example" ||
        { echo "a README example does not compile: $example"; exit 1; }
    count=$((count + 1))
done
[ "$count" -ge 2 ] || { echo "README.md has $count example programs, not the two forms"; exit 1; }
echo "the README's $count examples compile"
