#!/bin/sh
# Builds Tarnwell in release mode, without tests or benchmarks, unless the
# build folder already holds the program asked for: what the screenshot
# scripts start from.
# Usage: sh scripts/build-release.sh BUILD PROGRAM
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -x "$1/bin/$2" ]; then
    cmake -S "$top" -B "$1" -DCMAKE_BUILD_TYPE=Release -DTARNWELL_TESTS=OFF \
        -DTARNWELL_BENCH=OFF >/dev/null
    cmake --build "$1" -j"$(nproc)" >/dev/null
fi
