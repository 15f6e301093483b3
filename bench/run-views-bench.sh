#!/bin/sh
# Builds the view panes' benchmark in release mode and runs it.
# Usage: bench/run-views-bench.sh [--timeout SECONDS]   (build folder: $BUILD or build-views-bench)
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build-views-bench}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target viewsbench -j2 >/dev/null
exec "$build/bin/viewsbench" "$@"
