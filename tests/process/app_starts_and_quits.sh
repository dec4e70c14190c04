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
trap 'rm -rf "$data"' EXIT
ORVELLAB_DATA_DIR="$data" QT_QPA_PLATFORM=xcb "$app" &
pid=$!

found=0
for _ in $(seq 1 100); do
  if xwininfo -root -tree 2>/dev/null | grep -F "\"$title\"" >/dev/null; then
    found=1
    break
  fi
  if ! kill -0 "$pid" 2>/dev/null; then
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
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "the application did not end after SIGTERM"
  kill -9 "$pid"
  exit 1
fi
wait "$pid"
status=$?
if [[ $status -ne 0 ]]; then
  echo "the application ended with status $status"
  exit 1
fi
echo "window \"$title\" shown; clean exit"
