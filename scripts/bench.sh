#!/usr/bin/env bash
# Builds and runs every benchmark; prints one Markdown table and the machine it ran on.
#   scripts/bench.sh [--runs N] [--latency-ms MS] [--byte-rate BYTES] [--no-qemu]
# Runs N (default 5) of each, best taken. The transfers run twice: on the bare virtual unit, which answers
# within microseconds, so that the program's own cost shows against the floor's; and on a link like the
# unit's (1 ms each way: the 2 ms latency timer of its USB bridge; 2 runs, a capture takes 20 s there).
# The link options replace that second link. Build folder: $BUILD_DIR (default build/), as scripts/build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=5
qemu=1
link=(--latency-ms 1)
while (($#)); do
  case "$1" in
  --runs) runs=$2 ;;
  --no-qemu)
    qemu=0
    shift
    continue
    ;;
  --latency-ms | --byte-rate)
    ((${custom:-0})) || link=()
    custom=1
    link+=("$1" "$2")
    ;;
  *)
    echo "usage: $0 [--runs N] [--latency-ms MS] [--byte-rate BYTES] [--no-qemu]" >&2
    exit 2
    ;;
  esac
  shift 2
done
BUILD_DIR=${BUILD_DIR:-build}
bash scripts/setup.sh
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target bench_jpeg bench_photos bench_transfer bench_startup bench_history bench_export kestrova kestrova-cli \
  kestrova-unit >/dev/null

echo "| Measure | Kestrova | Floor / reference | Ratio | CPU of wall |"
echo "|---|---|---|---|---|"
"$BUILD_DIR/bench/bench_transfer" --runs "$runs"
"$BUILD_DIR/bench/bench_transfer" --runs 2 "${link[@]}" | sed "s/^| \([^|]*\) |/| \1 [link: ${link[*]}] |/"
"$BUILD_DIR/bench/bench_jpeg" --runs "$runs"
"$BUILD_DIR/bench/bench_photos" --runs "$runs" --cli "$BUILD_DIR/cli/kestrova-cli"
"$BUILD_DIR/bench/bench_startup" --runs "$runs"
"$BUILD_DIR/bench/bench_history" --runs "$runs"
"$BUILD_DIR/bench/bench_export" --runs "$runs"
# Each backend through a real kernel's USB stack and QEMU's emulated FTDI chip (one run; guest time). The
# emulated chip ignores the latency timer and the event character, so these rows show the cost of the path,
# not the unit's pace. Skipped with --no-qemu.
if ((qemu)); then
  bash scripts/qemu-test.sh "$BUILD_DIR" >"$BUILD_DIR/qemu-bench.log" 2>&1 || {
    echo "bench: scripts/qemu-test.sh failed, see $BUILD_DIR/qemu-bench.log" >&2
    exit 1
  }
  awk -F'|' '$2 ~ /^ (photo|history|capture) $/ {
      gsub(/ /, "", $2); gsub(/^ +| +$/, "", $3); gsub(/^ +| +$/, "", $4)
      name = $2 == "photo" ? "photo download: kestrova-cli photo" : $2 == "history" ? "history transfer: kestrova-cli history" : "screen capture: kestrova-cli capture"
      printf "| %s [QEMU, emulated FT232BM, tty:/dev/ttyUSB0 via ftdi_sio] | %s | | | |\n", name, $3
      printf "| %s [QEMU, emulated FT232BM, ftdi: via libftdi] | %s | | | |\n", name, $4
    }' "$BUILD_DIR/qemu-bench.log"
fi
cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
echo
echo "Machine: ${cpu:-unknown CPU}, $(nproc) cores, $(awk '{printf "%.1f", $2/1024/1024}' <(grep MemTotal /proc/meminfo)) GB," \
  "$(uname -sr), load average $(cut -d' ' -f1-3 /proc/loadavg) at the end; $(date -u '+%Y-%m-%d %H:%M UTC');" \
  "build ${BUILD_TYPE:-RelWithDebInfo}."
