#!/usr/bin/env bash
# Usage: scripts/stress-tests.sh [runs]
# Runs the whole test suite `runs` times (default 10) while a CPU load of its
# own keeps every core busy, then prints a table of every failure: run, test
# program (CTest entry) and case. Exits with 1 when anything failed. Each
# run's CTest output and log of every entry stay in <build>/stress/.
#
# The load is one busy loop per core the script may use (nproc, so `taskset`
# narrows it), started before the first run and stopped on exit however the
# script ends. Settings, from the environment:
#   STRESS_JOBS   ctest's parallel jobs (default: twice the cores)
#   STRESS_LOAD   busy loops (default: one per core; 0 for none)
#   STRESS_BUILD  an existing build folder to test as it is; by default the
#                 suite is built first as scripts/test.sh builds it (build/test)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

runs=${1:-10}
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [runs]" >&2
  exit 2
fi
cores=$(nproc)
jobs=${STRESS_JOBS:-$((2 * cores))}
load=${STRESS_LOAD:-$cores}

if [[ -n "${STRESS_BUILD:-}" ]]; then
  build=$(cd "$STRESS_BUILD" && pwd)
else
  ./scripts/build.sh test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_WERROR=ON
  build=$root/build/test
fi

logs=$build/stress
rm -rf "$logs"
mkdir -p "$logs"
loops=()
stop() {
  if ((${#loops[@]} > 0)); then
    kill "${loops[@]}" 2>/dev/null || true
    wait "${loops[@]}" 2>/dev/null || true
  fi
  loops=()
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

for ((i = 0; i < load; ++i)); do
  bash -c 'while :; do :; done' &
  loops+=($!)
done

# The failures of one run, as "program<TAB>case" lines, from CTest's log of
# every entry's output (and its summary, for how an entry ended): a failed
# case by its name, a program that ended otherwise (crash, time limit) by how
# it ended and the case it was in.
failures_of() {
  awk '
    FNR == NR {
      if (match($0, /Test +#[0-9]+: [^ ]+ /)) {
        line = substr($0, RSTART, RLENGTH); sub(/^Test +#[0-9]+: /, "", line); sub(/ $/, "", line)
        if (index($0, "***")) {
          verdict = $0; sub(/^.*Test +#[0-9]+: [^ ]+ \.* */, "", verdict); sub(/ +[0-9.]+ sec.*$/, "", verdict)
          gsub(/\*\*\*/, " ", verdict); sub(/^ +/, "", verdict); sub(/[: ]+$/, "", verdict); ended[line] = verdict
        }
      }
      next
    }
    function finish() {
      if (entry != "" && !passed && cases == 0) {
        how = (entry in ended) ? ended[entry] : "Failed"
        print entry "\t" "(" how (running != "" ? " during " running : "") ")"
      }
      entry = ""
    }
    /^[0-9]+\/[0-9]+ Testing: / {
      finish()
      entry = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", entry)
      passed = 0; cases = 0; running = ""; summary = 0
    }
    /^\[ RUN      \] / { running = $4 }
    /^\[       OK \] / { running = "" }
    /^\[  FAILED  \] .*listed below:/ { summary = 1 }
    /^\[  FAILED  \] [^ ,]+(,| \()/ {
      if (entry != "" && !summary) { name = $4; sub(/,$/, "", name); print entry "\t" name; ++cases }
      running = ""
    }
    /^Test Passed\./ || /^Test Pass Reason:/ { passed = 1 }
    /^"[^"]*" end time:/ { finish() }
    END { finish() }
  ' "$1" "$2"
}

display=()
if [[ -z "${DISPLAY:-}" ]]; then
  display=(xvfb-run -a -s "-screen 0 1920x1080x24")
fi

table=$logs/failures
: >"$table"
failed_runs=0
echo "Stress: $runs runs of the suite in $build, ctest -j $jobs, $load busy loops on $cores cores"
for ((run = 1; run <= runs; ++run)); do
  start=$(date +%s)
  status=0
  (cd "$build" && "${display[@]}" ctest -j "$jobs" >"$logs/run-$run.log" 2>&1) || status=$?
  seconds=$(($(date +%s) - start))
  cp "$build/Testing/Temporary/LastTest.log" "$logs/run-$run-entries.log"
  failures_of "$logs/run-$run.log" "$logs/run-$run-entries.log" | sed "s/^/$run\t/" >>"$table"
  if ((status != 0)); then
    failed_runs=$((failed_runs + 1))
    # A failure CTest reports that the log does not show (a program that
    # could not start, say) still counts.
    if ! grep -q "^$run	" "$table"; then
      grep -E '^\s*[0-9]+ - ' "$logs/run-$run.log" | sed -E "s/^\s*[0-9]+ - ([^ ]+).*/$run\t\1\t(see ctest)/" >>"$table"
    fi
  fi
  echo "run $run: $( ((status == 0)) && echo passed || echo FAILED ) in ${seconds} s"
done

echo
if [[ ! -s "$table" ]]; then
  echo "No failures in $runs runs."
  exit 0
fi
echo "Failures in $failed_runs of $runs runs:"
{
  printf 'run\tprogram\tcase\n'
  cat "$table"
} | column -t -s $'\t'
exit 1
