#!/bin/sh
# Runs one test program on a virtual X screen of its own.
# Usage: xvfbtest.sh WIDTHxHEIGHT NUMBER PROGRAM [ARGS...]
# NUMBER is the display number where the search for a free one starts; each
# test has its own, so tests run side by side under ctest -j rarely meet,
# and xvfb-run -a moves on to the next free display when they do.
size=$1
number=$2
shift 2
QT_QPA_PLATFORM=xcb
# The window needs no OpenGL; where Mesa is installed, its software driver
# is loaded and unloaded again and leaves allocations LeakSanitizer reports.
QT_XCB_GL_INTEGRATION=none
export QT_QPA_PLATFORM QT_XCB_GL_INTEGRATION
exec xvfb-run -n "$number" -a -s "-screen 0 ${size}x24 -nolisten tcp" "$@"
