#!/usr/bin/env bash
# Usage: app_starts_and_quits.sh <orvel-video binary> <expected window title>
set -u
app=$1
title=$2
if [[ -z "${DISPLAY:-}" ]]; then
  echo "no X display: skipped"
  exit 77
fi
data=$(mktemp -d)
pid=
trap '[[ -n "$pid" ]] && kill -9 "$pid" 2>/dev/null; rm -rf "$data"' EXIT
ORVELLAB_DATA_DIR="$data" QT_QPA_PLATFORM=xcb "$app" &
pid=$!

# The waits below end when what they wait for happens (or the application
# ends first); the test's CTest time limit ends one that never does.
found=0
while kill -0 "$pid" 2>/dev/null; do
  if xwininfo -root -tree 2>/dev/null | grep -F "\"$title\"" >/dev/null; then
    found=1
    break
  fi
  sleep 0.1
done
if [[ $found -ne 1 ]]; then
  echo "no window titled \"$title\" appeared"
  kill -9 "$pid" 2>/dev/null
  exit 1
fi

kill -TERM "$pid"
wait "$pid"
status=$?
pid=
if [[ $status -ne 0 ]]; then
  echo "the application ended with status $status"
  exit 1
fi
echo "window \"$title\" shown; clean exit"
