#!/bin/sh
# Installs what is missing, then builds and runs every test twice: once in a
# plain build and once with AddressSanitizer and UndefinedBehaviorSanitizer.
# No display is needed. Exits non-zero when any test fails.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

# CI holds the code to the house style and to a build without warnings.
strict=""
if [ "${CI:-}" = true ]; then
    sh "$top/scripts/format.sh" --check
    strict="-DTARNWELL_WERROR=ON"
fi

run_suite() {
    build="$1"; shift
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo $strict "$@" >/dev/null
    cmake --build "$build" -j"$jobs"
    ctest --test-dir "$build" --output-on-failure -j"$jobs"
}

run_suite "$top/build-test"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_suite "$top/build-asan" -DTARNWELL_SANITIZE=ON -DTARNWELL_BENCH=OFF

# CI also builds the Debian package and checks it as a lab machine gets it.
if [ "${CI:-}" = true ]; then
    sh "$top/tests/package/check-package.sh"
fi
