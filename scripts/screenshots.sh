#!/bin/sh
# Takes screenshots of the main window as a student sees it on screens of
# several sizes: a virtual X screen with a window manager, the program signed
# in and driven by keyboard from outside, the whole screen saved as PNG.
# Usage: sh scripts/screenshots.sh [BUILD]     (default build folder: build-release)
# Writes docs/screenshots/window-<size>.png, the judged windows beside them
# and the class report (scripts/report-screenshot.sh).
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-release}
"$top/scripts/install-deps.sh" xvfb xauth openbox imagemagick xdotool
sh "$top/scripts/build-release.sh" "$build" tarnwell
mkdir -p "$top/docs/screenshots"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf '[General]\nworkDir=%s/work\n' "$scratch" >"$scratch/tarnwell.ini"

# The steps of each window's session below, once it has `eval`ed this:
# start_window SETTINGS [VARIABLE=VALUE...] starts a window manager, then
# Tarnwell from the source tree with those settings, and signs in;
# sign_in waits for the sign-in, signs in and closes the welcome;
# choose_source PATH tabs to Select File and picks the source by its path;
# save_screen PATH saves the whole screen, then ends the window and its manager.
WINDOW_STEPS='
start_window() {
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
    cd "$top"
    settings=$1
    shift
    env "$@" TARNWELL_SETTINGS="$settings" QT_QPA_PLATFORM=xcb "$build/bin/tarnwell" \
        >/dev/null 2>&1 &
    app=$!
    sign_in
}
sign_in() {
    xdotool search --sync --name "^Login$" >/dev/null
    sleep 1
    xdotool type --delay 20 "20260001"
    xdotool key Tab
    xdotool type --delay 20 "EXAM07_IN_LABS"
    xdotool key Return
    xdotool search --sync --name "^Welcome Message$" >/dev/null
    sleep 1
    xdotool key Return
    xdotool search --sync --name "^Tarnwell" >/dev/null
    sleep 1
}
choose_source() {
    xdotool key Tab space
    xdotool search --sync --name "^Open a file$" >/dev/null
    sleep 1
    xdotool type --delay 10 "$1"
    xdotool key Return
}
save_screen() {
    import -window root "$1"
    kill $app $wm
    wait $app 2>/dev/null || true
}'
export WINDOW_STEPS top build scratch

# shoot SIZE SCALE NAME
shoot() {
    xvfb-run -a -s "-screen 0 $1x24 -nolisten tcp" sh -c '
        eval "$WINDOW_STEPS"
        start_window "$scratch/tarnwell.ini" QT_SCALE_FACTOR="$2"
        # Tab to the left view selector and pick its last item, the statement;
        # then the right one, and its "Correct Output", each from its list.
        xdotool key Tab Tab Tab Tab Tab Tab alt+Down
        sleep 0.5
        xdotool key End Up Return
        sleep 0.5
        xdotool key Tab alt+Down
        sleep 0.5
        xdotool key Down Down Down Return
        sleep 1
        save_screen "$3"
    ' shoot "$1" "$2" "$3"
    echo "$3"
}

# shoot_set NAME SOURCE: the example problem set, problem A judged from SOURCE,
# the left pane on the test input, the right one on the program's output.
shoot_set() {
    mkdir -p "$scratch/set-work" "$scratch/student"
    cp "$top/$2" "$scratch/student/main.c"
    printf '[General]\nworkDir=%s/set-work\nproblemSet=%s/examples/lab7\n' "$scratch" "$top" \
        >"$scratch/set.ini"
    xvfb-run -a -s "-screen 0 1366x768x24 -nolisten tcp" sh -c '
        eval "$WINDOW_STEPS"
        start_window "$scratch/set.ini"
        # Problem A is chosen.
        choose_source "$scratch/student/main.c"
        sleep 1
        xdotool key ctrl+Return
        sleep 4
        # Left selector: Test Input; right selector: Your Result.
        xdotool key Tab Tab alt+Down
        sleep 0.5
        xdotool key Home Down Down Return
        sleep 0.5
        xdotool key Tab alt+Down
        sleep 0.5
        xdotool key Home Down Down Down Down Return
        sleep 1
        save_screen "$1"
    ' shoot_set "$1"
    echo "$1"
}

# shoot_student NAME SOURCE PROBLEM AFTER: the example set at 1366x768, problem
# PROBLEM (how many times Down from A) judged from SOURCE, then the keys AFTER.
shoot_student() {
    mkdir -p "$scratch/student-work" "$scratch/student"
    cp "$top/$2" "$scratch/student/main.c"
    printf '[General]\nworkDir=%s/student-work\nproblemSet=%s/examples/lab7\n' "$scratch" "$top" \
        >"$scratch/student.ini"
    xvfb-run -a -s "-screen 0 1366x768x24 -nolisten tcp" sh -c '
        eval "$WINDOW_STEPS"
        start_window "$scratch/student.ini"
        i=0
        while [ $i -lt "$2" ]; do xdotool key Down; i=$((i + 1)); done
        sleep 0.5
        choose_source "$scratch/student/main.c"
        sleep 1
        xdotool key ctrl+Return
        sleep 4
        eval "$3"
        sleep 1
        save_screen "$1"
    ' shoot_student "$1" "$3" "$4"
    echo "$1"
}

# shoot_own_tests NAME SOURCE: the example set's problem A at 1366x768 with
# three tests of the student's own in their data folder, My tests chosen (a
# click: it stays out of the Tab order), judged from SOURCE, the test list open.
shoot_own_tests() {
    mkdir -p "$scratch/own-work" "$scratch/own" "$scratch/own-data/tarnwell/own-tests/set"
    cp "$top/$2" "$scratch/own/main.c"
    printf '%s\n' '{"tests": [{"input": "1 2\n", "expected": "3\n"},' \
        '{"input": "2000000000 2000000000\n", "expected": "4000000000\n"},' \
        '{"input": "-7 3\n"}]}' >"$scratch/own-data/tarnwell/own-tests/set/addtwo.json"
    printf '[General]\nworkDir=%s/own-work\nproblemSet=%s/examples/lab7\n' "$scratch" "$top" \
        >"$scratch/own.ini"
    xvfb-run -a -s "-screen 0 1366x768x24 -nolisten tcp" sh -c '
        eval "$WINDOW_STEPS"
        start_window "$scratch/own.ini" XDG_DATA_HOME="$scratch/own-data"
        choose_source "$scratch/own/main.c"
        sleep 1
        # Where the My tests box sits in the status bar at 1366x768.
        xdotool mousemove 304 748 click 1
        sleep 0.5
        xdotool key ctrl+Return
        sleep 5
        # Left selector: Test Input; right: Your Result; then the test list.
        xdotool key Tab Tab alt+Down
        sleep 0.5
        xdotool key Home Down Down Return
        sleep 0.5
        xdotool key Tab alt+Down
        sleep 0.5
        xdotool key Home Down Down Down Down Return
        sleep 0.5
        # The test list: My test 2 picked for the views, then the list again.
        xdotool key Tab Tab Tab alt+Down
        sleep 0.5
        xdotool key End Up Return
        sleep 1
        xdotool key alt+Down
        sleep 1
        save_screen "$1"
    ' shoot_own_tests "$1"
    echo "$1"
}

# shoot_judged SIZE NAME SOURCE AFTER: the built-in problem A on a screen of
# SIZE, judged from SOURCE, then the keys AFTER; the status bar and the log as
# the student sees them then.
shoot_judged() {
    mkdir -p "$scratch/judged-work" "$scratch/judged"
    cp "$3" "$scratch/judged/main.c"
    printf '[General]\nworkDir=%s/judged-work\n' "$scratch" >"$scratch/judged.ini"
    xvfb-run -a -s "-screen 0 $1x24 -nolisten tcp" sh -c '
        eval "$WINDOW_STEPS"
        start_window "$scratch/judged.ini"
        choose_source "$scratch/judged/main.c"
        sleep 1
        xdotool key ctrl+Return
        sleep 4
        eval "$2"
        sleep 1
        save_screen "$1"
    ' shoot_judged "$2" "$4"
    echo "$2"
}

# A reference solution that gcc warns about, and is still accepted.
cp "$top/tests/reference/scanset.c" "$scratch/warned.c"
printf '\nint unusedHelper(void)\n{\n    int first;\n    int second;\n    return 0;\n}\n' \
    >>"$scratch/warned.c"
for size in 1366x768 1280x720; do
    # From Proceed: the left pane on the program's output, the right one on
    # the expected output, then Compare.
    shoot_judged "$size" "$top/docs/screenshots/wrong-answer-$size.png" \
        "$top/tests/judge/fixtures/wrong.c" \
        'xdotool key Tab Tab alt+Down; sleep 0.5; xdotool key Home Down Down Down Down Return;
         sleep 0.5; xdotool key Tab alt+Down; sleep 0.5; xdotool key Home Down Down Down Return;
         sleep 0.5; xdotool key shift+Tab shift+Tab space'
    shoot_judged "$size" "$top/docs/screenshots/compile-error-$size.png" \
        "$top/tests/judge/fixtures/syntax.c" \
        'xdotool key Tab Tab alt+Down; sleep 0.5; xdotool key Home Down Return'
    shoot_judged "$size" "$top/docs/screenshots/accepted-with-warnings-$size.png" \
        "$scratch/warned.c" 'true'
done

# From Proceed: Tab Tab reaches the left view selector, Tab the right one, Tab
# Tab Tab the test list, Tab the own-input action.
shoot_student "$top/docs/screenshots/wrong-answer-test-list.png" \
    tests/problems/fixtures/vowels_plus_one.c 2 \
    'xdotool key Tab Tab alt+Down; sleep 0.5; xdotool key Home Down Down Return; sleep 0.5;
     xdotool key Tab alt+Down; sleep 0.5; xdotool key Home Down Down Down Down Return; sleep 0.5;
     xdotool key Tab Tab Tab alt+Down'
shoot_student "$top/docs/screenshots/judging-log-view.png" \
    tests/problems/fixtures/addtwo_int.c 0 \
    'xdotool key Tab Tab alt+Down; sleep 0.5; xdotool key End Return; sleep 0.5;
     xdotool key Tab alt+Down; sleep 0.5; xdotool key Home Down Return'
shoot_student "$top/docs/screenshots/run-on-own-input.png" \
    tests/reference/addtwo.c 0 \
    'xdotool key Tab Tab Tab Tab Tab Tab Tab space; sleep 1;
     xdotool type --delay 20 "2000000000 2000000000"; xdotool key ctrl+Return; sleep 3'
shoot_own_tests "$top/docs/screenshots/own-tests-1366x768.png" \
    tests/problems/fixtures/addtwo_int.c
shoot_set "$top/docs/screenshots/set-secret-test-failed.png" tests/problems/fixtures/addtwo_int.c
shoot_set "$top/docs/screenshots/set-sample-test-failed.png" tests/judge/fixtures/wrong.c
shoot 1280x720 1 "$top/docs/screenshots/window-1280x720.png"
shoot 1366x768 1 "$top/docs/screenshots/window-1366x768.png"
shoot 1920x1080 1 "$top/docs/screenshots/window-1920x1080.png"
shoot 2560x1440 2 "$top/docs/screenshots/window-2560x1440-scale2.png"
# Packages: a float tolerance, a TeX statement, an interactive problem.
shoot_student "$top/docs/screenshots/set-float-tolerance.png" \
    tests/problems/fixtures/fahrenheit_int.c 3 \
    'sleep 4; xdotool key Tab Tab alt+Down; sleep 0.5; xdotool key Home Down Down Return; sleep 1;
     xdotool key Tab alt+Down; sleep 0.5; xdotool key Home Down Down Down Down Return'
shoot_student "$top/docs/screenshots/set-tex-statement.png" \
    tests/reference/fahrenheit.c 3 \
    'sleep 4; xdotool key Tab Tab alt+Down; sleep 0.5; xdotool key Home Down Down Down Down Down Return; sleep 1;
     xdotool key Tab alt+Down; sleep 0.5; xdotool key Home Down Down Down Down Return'
shoot_student "$top/docs/screenshots/set-interactive.png" \
    tests/reference/guess.c 4 \
    'sleep 4; xdotool key Tab Tab alt+Down; sleep 0.5; xdotool key Home Down Down Down Down Down Return; sleep 1;
     xdotool key Tab alt+Down; sleep 0.5; xdotool key Home Down Down Down Down Return'
# The class report, in headless Chromium.
sh "$top/scripts/report-screenshot.sh" "$build"
