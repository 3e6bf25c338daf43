#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
cd "${BUILD_DIR:-build}"
# No test is run twice: a test that fails now and then has a cause to find.
ctest --output-on-failure -j"$(nproc)"
