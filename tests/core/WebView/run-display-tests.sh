#!/usr/bin/env bash
# Runs the web view's display tests on a private Xvfb display, with openbox as
# the window manager so that windows can be activated (focus tests).
set -euo pipefail
binary="$1"
shift
exec xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 0.5
  status=0
  "$0" "$@" || status=$?
  kill "$wm" 2>/dev/null || true
  wait "$wm" 2>/dev/null || true
  exit "$status"' "$binary" "$@"
