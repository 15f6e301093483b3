#!/bin/sh
# Formats the C++ sources with the pinned clang-format, or with --check only
# says which files differ from the house style and fails if any does.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
formatter=clang-format-14
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -name '*.cpp' -o -name '*.h' | grep -v '^./build')
if [ "${1:-}" = --check ]; then
    echo "Checking the format of $(echo "$files" | wc -l) files with $formatter"
    echo "$files" | xargs "$formatter" --dry-run --Werror
else
    echo "$files" | xargs "$formatter" -i
fi
