#!/usr/bin/env bash
# Usage: app_quits_during_first_renders.sh <orvel-video binary> <expected window title>
# A first run (a fresh data folder, the OpenCL programs never compiled
# before) with a movie open: the preset thumbnails and previews compile
# their programs. Asked to terminate then, the application saves and lets
# go of the data folder without waiting for them: a new start right after
# its window has gone takes the folder and shows its own window.
set -u
app=$1
title=$2
if [[ -z "${DISPLAY:-}" ]]; then
  echo "no X display: skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data" "$work/pocl"
ffmpeg -loglevel error -f lavfi -i testsrc=size=64x36:rate=25 -frames:v 25 -pix_fmt yuv420p \
  -c:v libx264 "$work/clip.mov" || exit 1
export ORVELLAB_DATA_DIR="$work/data" QT_QPA_PLATFORM=xcb POCL_CACHE_DIR="$work/pocl"

# Waits, polling, until the window is shown or the process is gone.
shown() {
  while kill -0 "$1" 2>/dev/null; do
    if xwininfo -root -tree 2>/dev/null | grep -F "\"$title\"" >/dev/null; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

"$app" --open "$work/clip.mov" &
first=$!
if ! shown "$first"; then
  echo "the first start showed no window"
  exit 1
fi
# The movie is in the roll once the autosave has written it.
until grep -F "clip.mov" "$work/data/LastRoll.orvelroll" >/dev/null 2>&1; do
  if ! kill -0 "$first" 2>/dev/null; then
    echo "the first start ended by itself"
    exit 1
  fi
  sleep 0.1
done
# The first OpenCL program has been compiled (PoCL keeps it in its cache):
# the engines are being made, and more programs are compiling.
until [[ -n "$(find "$work/pocl" -type f 2>/dev/null | head -1)" ]]; do
  if ! kill -0 "$first" 2>/dev/null; then
    echo "the first start ended by itself"
    exit 1
  fi
  sleep 0.1
done
kill -TERM "$first"
# The window goes once everything is saved; a new start from then on must
# take the data folder at once, while the old process may still be ending.
# (A process that held the folder while waiting for the compiles sent the
# new start away with "already running ... but does not answer".)
while xwininfo -root -tree 2>/dev/null | grep -F "\"$title\"" >/dev/null; do
  sleep 0.1
done
grep -F "clip.mov" "$work/data/LastRoll.orvelroll" >/dev/null || { echo "the roll was not saved"; exit 1; }
[[ -f "$work/data/Settings.json" ]] || { echo "the settings were not saved"; exit 1; }

"$app" &
second=$!
if ! shown "$second"; then
  echo "a start right after quitting showed no window"
  exit 1
fi
kill -TERM "$second"
wait "$second"
# The test's own time limit bounds this wait.
wait "$first"
status=$?
if [[ $status -ne 0 ]]; then
  echo "the first start ended with status $status"
  exit 1
fi
echo "quit during the first renders, saved, and started again at once"
