#!/bin/sh
# Builds tarnwell-cmd and its benchmark in release mode and runs it.
# Usage: bench/run-shell-bench.sh [RUNS]   (default 200; build folder: $BUILD or build-shell-bench)
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
sh "$top/scripts/install-deps.sh" bench
build=${BUILD:-$top/build-shell-bench}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARNWELL_TESTS=OFF >/dev/null
cmake --build "$build" --target shellbench tarnwell-cmd -j2 >/dev/null
exec "$build/bin/shellbench" "${1:-200}"
