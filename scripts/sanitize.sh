#!/usr/bin/env bash
# Builds with a sanitizer and runs the whole test suite under it.
#   scripts/sanitize.sh address   AddressSanitizer + UndefinedBehaviorSanitizer (leaks included), build-rel-asan/
#   scripts/sanitize.sh thread    ThreadSanitizer, build-rel-tsan/
# Further arguments go to ctest (e.g. -R tst_tty). BUILD_DIR overrides the build folder. Any finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-}
case "$kind" in
address) dir=build-rel-asan ;;
thread) dir=build-rel-tsan ;;
*)
  echo "usage: $0 address|thread [ctest arguments]" >&2
  exit 2
  ;;
esac
shift
BUILD_DIR=${BUILD_DIR:-$dir}
# g++ brings its sanitizer runtimes (libasan, libubsan, libtsan); nothing else is needed.
bash scripts/setup.sh

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_SANITIZE="$kind" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"

# Suppressions: only for what lies inside Qt or a system library, each with its reason.
mkdir -p "$BUILD_DIR/sanitize"
supp=$(cd "$BUILD_DIR/sanitize" && pwd)
# None is needed so far; a new one goes into the file it belongs to, with a comment that says why.
: >"$supp/lsan.supp"
: >"$supp/tsan.supp"

# A finding ends the program with an exit status no program of ours uses, so that an end-to-end test that
# expects status 1 from kestrova-cli cannot mistake a finding in it for a refusal.
export ASAN_OPTIONS="detect_leaks=1:exitcode=86:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0:exitcode=86"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=87"
export TSAN_OPTIONS="suppressions=$supp/tsan.supp:exitcode=66:second_deadlock_stack=1"

cd "$BUILD_DIR"
# Checked code runs several times slower; the tests' own time limits are generous enough.
ctest --output-on-failure -j"$(nproc)" "$@"
