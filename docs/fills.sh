#!/usr/bin/env bash
# Remakes the README's pictures of the four fills (docs/fill-*.png): a portrait from the test fixtures through
# `kestrova-cli photo --fill … --preview`, which writes the picture as the unit will show it and needs no unit.
# The fixtures are smaller than a slot, so they are enlarged first; the second portrait of the pair is the
# middle of the cat photo. The blur picture carries the date (the enlarged file's time, set to 2024-05-03).
# usage: docs/fills.sh [BUILD_DIR]   (needs imagemagick)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
fixtures=$src/tests/picture/fixtures
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

convert "$fixtures/astronaut-portrait.jpg" -resize 900x1200 "$work/portrait.png"
convert "$fixtures/chelsea.jpg" -gravity center -crop 225x300+0+0 +repage -resize 675x900 "$work/cat.png"
touch -d "2024-05-03 12:00" "$work/portrait.png"

cli=$build/cli/kestrova-cli
"$cli" photo 1 "$work/portrait.png" --fill fit --preview "$src/docs/fill-fit.png"
"$cli" photo 1 "$work/portrait.png" --fill crop --preview "$src/docs/fill-crop.png"
"$cli" photo 1 "$work/portrait.png" "$work/cat.png" --fill pair --preview "$src/docs/fill-pair.png"
"$cli" photo 1 "$work/portrait.png" --fill blur --caption date --preview "$src/docs/fill-blur.png" 2>/dev/null
ls -l "$src"/docs/fill-*.png
