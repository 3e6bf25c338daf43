#!/usr/bin/env bash
# Checks that every C++ file git tracks is as clang-format (.clang-format) writes it; names those that are not.
#   scripts/format-check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
failed=()
for f in "${files[@]}"; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || failed+=("$f")
done
if ((${#failed[@]})); then
  echo "format-check: not as clang-format writes them (clang-format -i FILE):" >&2
  printf '  %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "format-check: ${#files[@]} files as clang-format writes them"
