#!/bin/sh
# Installs what is missing, builds a Release build and starts Tarnwell from
# the folder that holds database/, where it looks for the test data.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build-release" -DCMAKE_BUILD_TYPE=Release \
    -DTARNWELL_TESTS=OFF -DTARNWELL_BENCH=OFF >/dev/null
cmake --build "$top/build-release" -j"$(nproc)"
cd "$top"
exec "$top/build-release/bin/tarnwell" "$@"
