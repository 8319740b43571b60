#!/bin/sh
# Runs the viewer tests that need a window manager on the virtual display
# xvfb-run made: openbox first, then the tests (argument 1), which wait until
# it frames their windows. Exit 77 (skipped) without openbox or xdotool.
command -v openbox >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1 || exit 77
openbox >/dev/null 2>&1 &
wm=$!
LENTIVA_WINDOW_MANAGER_RUNNING=1 "$1" --gtest_filter='*UnderAWindowManager'
rc=$?
kill "$wm" 2>/dev/null
exit $rc
