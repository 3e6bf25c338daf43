#!/usr/bin/env bash
# Installs the package with apt-get, runs the installed kestrova-cli on the virtual unit, removes the package
# and checks that none of its files is left. Needs root. It changes nothing else on the machine: it runs only
# when the package is not installed already and apt-get would install nothing but it (every dependency
# present, nothing to download), and it removes the package again whatever happens in between.
# One run at a time on a machine: checkouts that test at the same moment wait for each other.
#
# usage: roundtrip.sh DEB WORK_DIR
# Exit 0: passed; 1: a check failed; 77: skipped (not root, the package is installed, or dependencies missing).
set -uo pipefail

deb=$(realpath "$1") work=$2
mkdir -p "$work"

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the install round trip needs root"
  exit 77
fi

exec 9>/run/lock/kestrova-package-roundtrip.lock
flock -w 600 9 || {
  echo "FAIL: another install round trip held the lock for 10 minutes"
  exit 1
}

if dpkg-query -W -f='${Status}' kestrova 2>/dev/null | grep -q 'install ok installed'; then
  echo "SKIP: kestrova is installed on this machine; the round trip would replace it"
  exit 77
fi
# What apt-get would do: install this package and nothing else.
apt=(apt-get -o DPkg::Lock::Timeout=300 -o Dpkg::Use-Pty=0 -qq)
plan=$("${apt[@]}" install -s --no-install-recommends "$deb" 2>&1 | grep '^Inst ')
if [ "$(grep -c . <<<"$plan")" -ne 1 ] || [[ $plan != "Inst kestrova "* ]]; then
  printf '%s\n' "$plan"
  echo "SKIP: apt-get would install more than the package (run scripts/setup.sh)"
  exit 77
fi

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
installed=0
remove() {
  if ((installed)); then
    DEBIAN_FRONTEND=noninteractive "${apt[@]}" remove -y kestrova >"$work/remove.log" 2>&1 || {
      cat "$work/remove.log"
      fail "apt-get remove kestrova failed"
    }
    installed=0
  fi
}
trap remove EXIT
trap 'exit 1' INT TERM HUP

installed=1
if ! DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y --no-install-recommends "$deb" \
  >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  fail "apt-get install failed"
fi
dpkg -L kestrova >"$work/files" 2>&1 || fail "dpkg -L kestrova: $(cat "$work/files")"
grep -qx /usr/bin/kestrova-cli "$work/files" || fail "dpkg -L lists no /usr/bin/kestrova-cli"

empty="$work/empty"
mkdir -p "$empty"
status=$(cd "$empty" && env -u KESTROVA_DATA_DIR -u KESTROVA_DEVICE /usr/bin/kestrova-cli --device sim status 2>&1)
[ "$status" = photo-frame ] || fail "installed kestrova-cli --device sim status says '$status'"

remove
trap - EXIT INT TERM HUP
# Every file and link the package brought is gone, and so are its own folders (those no other package shares).
while read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then
    [ -d "$path" ] && [ ! -L "$path" ] && [[ $path != */kestrova && $path != */kestrova/* ]] && continue
    fail "left behind after removal: $path"
  fi
done <"$work/files"
if dpkg-query -W -f='${Status}' kestrova 2>/dev/null | grep -q 'install ok installed'; then
  fail "kestrova is still installed"
fi
# A package with maintainer scripts stays known to dpkg ("config-files") until it is purged; purged, the machine
# is as it was.
"${apt[@]}" purge -y kestrova >"$work/purge.log" 2>&1 || {
  cat "$work/purge.log"
  fail "apt-get purge kestrova failed"
}
if dpkg-query -W kestrova >/dev/null 2>&1; then fail "dpkg still knows kestrova after the purge"; fi

((failures == 0)) || exit 1
echo "ok: installed, ran and removed $(basename "$deb") ($(grep -c . "$work/files") paths, none left)"
