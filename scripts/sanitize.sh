#!/usr/bin/env bash
# Builds with a sanitizer and runs the whole test suite under it.
#   scripts/sanitize.sh address   AddressSanitizer + UndefinedBehaviorSanitizer (leaks included), build-rel-asan/
#   scripts/sanitize.sh thread    ThreadSanitizer, build-rel-tsan/
# Further arguments go to ctest (e.g. -R tst_tty). BUILD_DIR overrides the build folder. Any finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-}
# The user-level rows (label ui) stay out of both checked runs; they run in the plain test command. Under
# AddressSanitizer, Qt's xcb start-up trips inside libxkbcommon-x11 (a strndup read past a reply buffer); under
# ThreadSanitizer, Qt's xcb event reader thread races by its own report (Qt is not built with it). Neither is our
# code, and the windows' worker threads are still checked through their own suites (tests/app, tests/tool), which
# run on the offscreen platform.
# The package check stays out too: a checked build is built without the release hardening, which that check
# demands of every program it packages.
# (One -LE only: ctest keeps the first of several, so a caller's own -LE would not add to this one.)
skip=(-LE 'ui|packaging')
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
# Qt is not built with ThreadSanitizer and hands work between its own threads through futex-based waits that
# ThreadSanitizer cannot see; each entry names the Qt function that does so directly (our code never appears
# between it and the report, so nothing of ours is hidden).
# libx265 (libheif's HEVC encoder, which the tests use to make HEIC fixtures) keeps buffers it never frees.
cat >"$supp/lsan.supp" <<'SUPP'
leak:libx265.so
SUPP
cat >"$supp/tsan.supp" <<'SUPP'
# QtTest's watchdog thread: joined through QThread::wait, then its wait condition is torn down.
race:QWaitCondition::~QWaitCondition
race:QTest::qRun
# QImage scales and converts large pictures in pieces on Qt's thread pool and waits for them on a QSemaphore;
# Qt Core allocates, copies and frees the pieces, its events and its thread data on one thread for another.
# (called_from_lib: the memory calls Qt makes itself are not checked; every access of ours still is.)
race:QRunnable::create
race:QThreadPoolPrivate::enqueueTask
called_from_lib:libQt6Gui.so.6
called_from_lib:libQt6Core.so.6
# A queued call crosses to the UI thread through Qt's event queue, behind Qt's own mutex: the event that
# invokeMethod makes, and the call object of runOnUiThread (base/UiThread.cpp), whose step is ordered by a
# mutex of ours.
race:QMetaObject::invokeMethodImpl
race:invokeMethod<runOnUiThread
SUPP

# A finding ends the program with an exit status no program of ours uses, so that an end-to-end test that
# expects status 1 from kestrova-cli cannot mistake a finding in it for a refusal.
export ASAN_OPTIONS="detect_leaks=1:exitcode=86:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0:exitcode=86"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=87"
# die_after_fork=0: QProcess forks the test's helper programs while Qt's threads run; the child only execs.
export TSAN_OPTIONS="suppressions=$supp/tsan.supp:exitcode=66:second_deadlock_stack=1:die_after_fork=0"

cd "$BUILD_DIR"
# Checked code runs several times slower; the tests' own time limits are generous enough.
ctest --output-on-failure -j"$(nproc)" "${skip[@]}" "$@"
