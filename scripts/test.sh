#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
cd "${BUILD_DIR:-build}"
# A failed test runs once more before the run fails: the user-level rows type into real dialogs under Xvfb, and on
# a loaded machine a folder dialog has been seen to take a typed path wrongly (under investigation). A test that
# fails twice fails the run; ctest's output still shows the first failure.
ctest --output-on-failure -j"$(nproc)" --repeat until-pass:2
