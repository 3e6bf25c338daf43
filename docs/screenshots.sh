#!/usr/bin/env bash
# Remakes the README's two screenshots on a virtual X screen: the virtual unit on a pseudo-terminal with its
# panel, two photos stored with kestrova-cli, then the main window against it.
# usage: docs/screenshots.sh [BUILD_DIR]   (needs xvfb, imagemagick, x11-utils)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
if [ -z "${KESTROVA_SHOT_INNER:-}" ]; then
  export KESTROVA_SHOT_INNER=1
  exec xvfb-run -a -s "-screen 0 2000x1000x24" bash "$0" "$build"
fi

work=$(mktemp -d)
app="" unit=""
cleanup() {
  for pid in $app $unit; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run
cd "$work"

"$build/unit/kestrova-unit" --panel -geometry +990+0 >unit.out &
unit=$!
for _ in $(seq 50); do [ -s unit.out ] && break; sleep 0.2; done
addr=$(head -1 unit.out)
"$build/cli/kestrova-cli" --device "$addr" photo 1 "$src/data/parts/demo.bmp" 2>/dev/null
"$build/cli/kestrova-cli" --device "$addr" photo 3 "$src/data/parts/0.bmp" 2>/dev/null
"$build/cli/kestrova-cli" --device "$addr" show 1 2>/dev/null
"$build/app/kestrova" --device "$addr" &
app=$!
sleep 6
import -window root root.png

# Each window's place on the screen, from its title.
geometry() { xwininfo -root -tree | awk -v t="$1" 'index($0, t) { print $(NF-1); exit }'; }
convert root.png -crop "$(geometry '"Kestrova": ("')" +repage -strip "$src/docs/main-window.png"
convert root.png -crop "$(geometry '"Virtual unit')" +repage -strip "$src/docs/unit-panel.png"
ls -l "$src/docs/main-window.png" "$src/docs/unit-panel.png"
