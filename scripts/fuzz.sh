#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each one for
# a short while, starting from its seed corpus and its regression inputs
# (fuzz/regressions/<target>/), with the -max_len the target declares.
# Fails when a target crashes.
# Usage: scripts/fuzz.sh [seconds per target, default 6] [target names...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-6}
shift || true

./scripts/install-deps.sh
cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_BUILD_FUZZ=ON -DORVEL_BUILD_TESTS=OFF -DORVEL_BUILD_BENCH=OFF >/dev/null
cmake --build build/fuzz --target orvel_fuzz_all

# fuzz-targets.txt: one line a target, its name, its largest input and its
# memory limit.
declare -A max_len rss_limit
while read -r name length rss; do
  [[ -n "$name" ]] || continue
  max_len[$name]=${length:-65536}
  rss_limit[$name]=${rss:-2048}
done < build/fuzz/fuzz-targets.txt
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  mapfile -t targets < <(awk 'NF { print $1 }' build/fuzz/fuzz-targets.txt)
fi
# A small quarantine: freed pictures would otherwise count against the limit.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:quarantine_size_mb=64}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for target in "${targets[@]}"; do
  if [[ -z "${max_len[$target]:-}" ]]; then
    echo "$target: no such fuzz target (see build/fuzz/fuzz-targets.txt)"
    exit 1
  fi
  # New inputs go to a scratch folder so the seed corpus stays as generated.
  work="build/fuzz/fuzz-work/$target"
  mkdir -p "$work"
  seeds=()
  [[ -d "build/fuzz/fuzz-corpus/$target" ]] && seeds+=("build/fuzz/fuzz-corpus/$target")
  [[ -d "fuzz/regressions/$target" ]] && seeds+=("fuzz/regressions/$target")
  log="build/fuzz/$target.log"
  status=0
  "build/fuzz/bin/$target" -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=10 \
    -rss_limit_mb="${rss_limit[$target]}" -artifact_prefix="build/fuzz/$target-" "$work" "${seeds[@]}" >"$log" 2>&1 || status=$?
  echo "$target: $(grep -E 'DONE|Done [0-9]+ runs' "$log" | tail -1)"
  if [[ $status -ne 0 ]]; then
    tail -40 "$log"
    echo "$target failed (log $log; the input is in build/fuzz/$target-*)"
    exit 1
  fi
done
