#!/bin/sh
# Draws the class report's screenshot: the made-up class of examples/
# graded on the example set, its report.html opened in headless Chromium
# (a fresh profile, nothing fetched) and its first screen saved as PNG.
# Usage: sh scripts/report-screenshot.sh [BUILD]   (default build folder: build-release)
# Writes docs/screenshots/report.png.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-release}
"$top/scripts/install-deps.sh" chromium
sh "$top/scripts/build-release.sh" "$build" tarnwell-judge
mkdir -p "$top/docs/screenshots"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The class leaves some files out on purpose, which grading names on its
# standard error and in its exit status; the report is all we want.
"$build/bin/tarnwell-judge" grade --jobs 2 --set "$top/examples/lab7" --out "$scratch/grades" \
    "$top/examples/lab7-class" >/dev/null 2>&1 || true
[ -f "$scratch/grades/report.html" ] || { echo "grading wrote no report.html" >&2; exit 1; }
chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$scratch/profile" --hide-scrollbars --window-size=1366,900 \
    --screenshot="$top/docs/screenshots/report.png" \
    "file://$scratch/grades/report.html" 2>/dev/null
echo "$top/docs/screenshots/report.png"
