#!/usr/bin/env bash
# Installs what is missing, builds and runs every test, then checks the sources' format.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
# No test is run twice: a test that fails now and then has a cause to find.
(cd "${BUILD_DIR:-build}" && ctest --output-on-failure -j"$(nproc)")
bash scripts/format-check.sh
