#!/bin/sh
# Runs the viewer tests that need a window manager on the virtual display
# xvfb-run made: openbox first, then the tests (argument 1), which wait until
# it frames their windows. Exit 77 (skipped) without openbox, xdotool or xprop.
command -v openbox >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1 && command -v xprop >/dev/null 2>&1 || exit 77
openbox >/dev/null 2>&1 &
wm=$!
# The tests start once the window manager has taken the screen: it then names
# its check window on the root window. Bounded, so that a window manager that
# never comes fails the tests instead of hanging them.
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  tries=$((tries + 1))
  if [ "$tries" -gt 600 ] || ! kill -0 "$wm" 2>/dev/null; then
    echo "the window manager did not start" >&2
    kill "$wm" 2>/dev/null
    exit 1
  fi
  sleep 0.1
done
LENTIVA_WINDOW_MANAGER_RUNNING=1 "$1" --gtest_filter='*UnderAWindowManager'
rc=$?
kill "$wm" 2>/dev/null
exit $rc
