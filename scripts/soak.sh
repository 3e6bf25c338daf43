#!/usr/bin/env bash
# The suite's soak, for the claim that no test depends on timing, order or company: RUNS whole runs in a row at
# -j$(nproc) beside a CPU load on every core, then every test alone, then one run in shuffled order. The first
# failure stops it. Each run's log stays in BUILD_DIR/soak/.
#   scripts/soak.sh [BUILD_DIR] [RUNS]     (build first: scripts/build.sh or scripts/test.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-5}
jobs=$(nproc)
command -v stress-ng >/dev/null || { echo "soak: stress-ng is missing (apt-get install stress-ng)" >&2; exit 2; }
[ -f "$build/CTestTestfile.cmake" ] || { echo "soak: $build is not a build tree" >&2; exit 2; }
logs=$build/soak
mkdir -p "$logs"

# The package check builds the package and relinks what is out of date: it runs alone (docs/DEVELOPING.md).
ctest_args=(--test-dir "$build" -LE packaging --output-on-failure)

stress-ng --cpu "$jobs" --cpu-load 90 --quiet &
load=$!
trap 'kill $load 2>/dev/null || true' EXIT

for run in $(seq 1 "$runs"); do
    start=$(date +%s)
    ctest "${ctest_args[@]}" -j"$jobs" >"$logs/loaded-$run.log" 2>&1 ||
        { tail -40 "$logs/loaded-$run.log"; echo "soak: loaded run $run failed" >&2; exit 1; }
    echo "loaded run $run: $(grep -E 'tests passed' "$logs/loaded-$run.log"), $(($(date +%s) - start)) s," \
        "load average $(cut -d' ' -f1-3 /proc/loadavg)"
done
kill $load 2>/dev/null || true
wait $load 2>/dev/null || true

# Each test alone: ctest -R with the exact name, one after the other.
start=$(date +%s)
: >"$logs/alone.log"
while read -r name; do
    ctest "${ctest_args[@]}" -R "^${name}\$" >>"$logs/alone.log" 2>&1 ||
        { tail -40 "$logs/alone.log"; echo "soak: $name failed alone" >&2; exit 1; }
done < <(ctest --test-dir "$build" -LE packaging -N | sed -n 's/^ *Test *#[0-9]*: //p')
echo "each test alone: $(grep -c 'tests passed' "$logs/alone.log") runs green, $(($(date +%s) - start)) s"

start=$(date +%s)
ctest "${ctest_args[@]}" -j"$jobs" --schedule-random >"$logs/shuffled.log" 2>&1 ||
    { tail -40 "$logs/shuffled.log"; echo "soak: the shuffled run failed" >&2; exit 1; }
echo "shuffled: $(grep -E 'tests passed' "$logs/shuffled.log"), $(($(date +%s) - start)) s"
