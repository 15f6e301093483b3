#!/bin/sh
# Installs what is missing, builds a Release build and makes the Debian
# package with cpack. Prints the package's path last.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-package"
"$top/scripts/install-deps.sh" packaging
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DTARNWELL_TESTS=OFF -DTARNWELL_BENCH=OFF -DTARNWELL_SANITIZE=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/tarnwell_*.deb
