#!/usr/bin/env bash
# Installs what is missing, builds and starts Kestrova on the virtual unit (its panel opens beside it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
exec "${BUILD_DIR:-build}/app/kestrova" --device sim "$@"
