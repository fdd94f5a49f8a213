#!/bin/sh
# Fails when a tracked C++ source is not in the house style (.clang-format); --fix rewrites them.
set -eu
cd "$(dirname "$0")/.."
files=$(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
    clang-format -i $files
else
    clang-format --dry-run -Werror $files
fi
