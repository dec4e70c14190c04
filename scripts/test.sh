#!/usr/bin/env bash
# Builds everything with warnings as errors and runs the whole test suite.
# ORVEL_SANITIZE=1 builds and tests with AddressSanitizer and UBSan instead,
# then runs every fuzz target for a few seconds (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

variant=test
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_WERROR=ON)
if [[ "${ORVEL_SANITIZE:-0}" == "1" ]]; then
  variant=asan
  options=(-DCMAKE_BUILD_TYPE=Debug -DORVEL_WERROR=ON -DORVEL_SANITIZE=ON -DORVEL_BUILD_BENCH=OFF)
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
fi
./scripts/build.sh "$variant" "${options[@]}"

cd "build/$variant"
jobs=$(nproc)
if [[ -n "${DISPLAY:-}" ]]; then
  ctest --output-on-failure -j "$jobs"
else
  # Tests that need a real X display get one from a private Xvfb.
  xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j "$jobs"
fi

if [[ "$variant" == "asan" ]]; then
  # A short run of every fuzz target (clang build in build/fuzz).
  cd ../..
  ./scripts/fuzz.sh "${ORVEL_FUZZ_SECONDS:-6}"
fi
