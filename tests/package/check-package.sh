#!/bin/sh
# Builds the Debian package and checks it as a lab machine would get it:
# the install layout, both validators, the package's Depends, and that the
# program unpacked from it, started from an empty folder on a virtual
# display, signs in and judges a correct solution of a built-in problem as
# Accepted. The program is driven from outside, as a student drives it:
# keys typed into the sign-in dialog, clicks on the window; the verdict is
# read back from the results file the program writes.
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
"$top/scripts/install-deps.sh" package-check
package=$(sh "$top/scripts/package.sh" | tail -n 1)
build="$top/build-package"

scratch=$(mktemp -d)
display_pid=""
cleanup() {
    if [ -n "$display_pid" ]; then
        kill "$display_pid" 2>/dev/null || true
        wait "$display_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "check-package: $*" >&2
    exit 1
}

echo "== install layout"
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in \
    bin/tarnwell \
    bin/tarnwell-judge \
    share/man/man1/tarnwell-judge.1.gz \
    libexec/tarnwell/tarnwell-cmd \
    share/tarnwell/database/test_input_ScanSet.txt \
    share/tarnwell/database/test_output_ScanSet.txt \
    share/tarnwell/database/test_input_Scoring.txt \
    share/tarnwell/database/test_output_Scoring.txt \
    share/tarnwell/database/ScanSet.md \
    share/tarnwell/database/Scoring.md \
    share/applications/org.tarnwell.Tarnwell.desktop \
    share/metainfo/org.tarnwell.Tarnwell.metainfo.xml \
    share/icons/hicolor/scalable/apps/org.tarnwell.Tarnwell.svg \
    share/icons/hicolor/48x48/apps/org.tarnwell.Tarnwell.png \
    share/icons/hicolor/128x128/apps/org.tarnwell.Tarnwell.png; do
    [ -f "$prefix/$file" ] || fail "the install lacks $file"
done
[ -x "$prefix/bin/tarnwell" ] && [ -x "$prefix/bin/tarnwell-judge" ] && [ -x "$prefix/libexec/tarnwell/tarnwell-cmd" ] \
    || fail "the installed programs are not executable"
[ ! -e "$prefix/bin/tarnwell-cmd" ] || fail "tarnwell-cmd is installed in bin/"

gzip -dc "$prefix/share/man/man1/tarnwell-judge.1.gz" | grep -q '^\.TH TARNWELL-JUDGE 1' \
    || fail "the manual page of tarnwell-judge is not one"

echo "== validators"
desktop-file-validate "$prefix/share/applications/org.tarnwell.Tarnwell.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/org.tarnwell.Tarnwell.metainfo.xml"

echo "== package $package"
depends=$(dpkg-deb -f "$package" Depends)
echo "Depends: $depends"
has_dependency() {
    echo "$depends" | tr ',|' '\n\n' | sed 's/^ *//; s/ .*//' | grep -qx "$1"
}
version=$(dpkg-deb -f "$package" Version)
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/org.tarnwell.Tarnwell.metainfo.xml" \
    || fail "the metainfo has no release $version"
for needed in libyaml-cpp0.7 gcc libc6-dev libqt5core5a libqt5gui5 libqt5widgets5; do
    has_dependency "$needed" || fail "Depends lacks $needed"
done
others=$(echo "$depends" | tr ',|' '\n\n' | sed 's/^ *//; s/ .*//' | grep -- '-dev$' \
    | grep -vx libc6-dev || true)
[ -z "$others" ] || fail "Depends names development packages: $others"

echo "== the unpacked program judges from an empty folder"
root="$scratch/root"
dpkg-deb -x "$package" "$root"
mkdir "$scratch/start" "$scratch/student"

echo "== tarnwell-judge judges and grades without the window"
(cd "$scratch/start" && "$root/usr/bin/tarnwell-judge" "$top/tests/reference/scanset.c") \
    || fail "tarnwell-judge did not accept a correct solution of a built-in problem"
(cd "$scratch/start" && "$root/usr/bin/tarnwell-judge" grade --set "$top/examples/lab7" \
    --out "$scratch/grades" "$top/examples/lab7-class") >/dev/null \
    || fail "tarnwell-judge grade did not grade the example class"
grep -q '^"20260001","6/6","6/6","6/6",.*,"3"$' "$scratch/grades/grades.csv" \
    || fail "the example class's grades are wrong: $(cat "$scratch/grades/grades.csv")"
[ -s "$scratch/grades/report.html" ] || fail "no report.html"

cp "$top/tests/reference/scanset.c" "$scratch/student/main.c"
cat >"$scratch/tarnwell.ini" <<INI
[General]
workDir=$scratch/work
resultsDir=$scratch/results
INI

# Where to click: the centre of a button, by its geometry in
# ui/mainwindow.ui (the empty menu bar takes no room).
select_file_x=420 select_file_y=190
proceed_x=335 proceed_y=420

cat >"$scratch/drive.sh" <<'DRIVE'
set -eu
scratch="$1" root="$2"
find_window() {
    found=$(timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -n 1)
    [ -n "$found" ] || { echo "no window named $1" >&2; return 1; }
    echo "$found"
}
cd "$scratch/start"
TARNWELL_SETTINGS="$scratch/tarnwell.ini" QT_QPA_PLATFORM=xcb \
    "$root/usr/bin/tarnwell" >"$scratch/program.log" 2>&1 &
program=$!
trap 'kill $program 2>/dev/null || true; wait $program 2>/dev/null || true' EXIT

login=$(find_window '^Login$')
xdotool windowfocus --sync "$login"
xdotool type --delay 30 "s2026001"
xdotool key Tab
xdotool type --delay 30 "EXAM07_IN_LABS"
xdotool key Return

welcome=$(find_window '^Welcome Message$')
xdotool windowfocus --sync "$welcome"
xdotool key Return

window=$(find_window '^Tarnwell v1.00$')
sleep 1
xdotool mousemove --window "$window" "$SELECT_FILE_X" "$SELECT_FILE_Y" click 1
picker=$(find_window '^Open a file$')
xdotool windowfocus --sync "$picker"
xdotool type --delay 20 "$scratch/student/main.c"
xdotool key Return
sleep 1
xdotool mousemove --window "$window" "$PROCEED_X" "$PROCEED_Y" click 1

# The source copy is written first, the record after it.
for _ in $(seq 120); do
    [ -n "$(ls "$scratch"/results/*.json 2>/dev/null)" ] && exit 0
    sleep 0.5
done
echo "no record after 60 seconds"
exit 1
DRIVE

# A display of our own, ended and waited for when the check ends. Larger
# than the window, so that the form keeps the geometry it has in
# ui/mainwindow.ui.
Xvfb -displayfd 3 -screen 0 2560x1440x24 -nolisten tcp 3>"$scratch/display" \
    2>"$scratch/xvfb.log" &
display_pid=$!
for _ in $(seq 100); do
    [ -s "$scratch/display" ] && break
    sleep 0.1
done
[ -s "$scratch/display" ] || { cat "$scratch/xvfb.log" >&2; fail "Xvfb did not start"; }

DISPLAY=":$(cat "$scratch/display")" \
SELECT_FILE_X=$select_file_x SELECT_FILE_Y=$select_file_y \
PROCEED_X=$proceed_x PROCEED_Y=$proceed_y \
    sh "$scratch/drive.sh" "$scratch" "$root" \
    || { cat "$scratch/program.log" >&2; fail "driving the program failed"; }

record=$(ls "$scratch"/results/s2026001__*__A__*.json)
cat "$record"
grep -q '"verdict": "accepted"' "$record" || fail "the correct solution was not accepted"
grep -q '"student": "s2026001"' "$record" || fail "the record names another student"
cmp -s "${record%.json}.c" "$top/tests/reference/scanset.c" \
    || fail "the source copy differs from the judged source"
echo "check-package: all checks passed"
