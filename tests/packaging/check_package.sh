#!/usr/bin/env bash
# Builds the Debian package of a built tree into a temporary folder and checks it: the file name, the files
# it installs, its control fields, the udev rules' USB identity, and that the unpacked programs run from a
# folder without data files. Then the checks a distribution's reviewer runs: lintian (no error, no warning, none
# of the hardening and layout notes we fixed), hardening-check on the three programs, appstreamcli and
# desktop-file-validate, man --warnings on the manual pages, systemd-analyze verify on the nightly job's units,
# the maintainer scripts without udev; and, as root,
# the install and removal round trip (roundtrip.sh).
#
# usage: check_package.sh BUILD_DIR SOURCE_DIR VERSION VENDOR_ID PRODUCT_ID   (ids as udev writes them: 0403)
# Exit 0: passed; 1: a check failed; 77: skipped (the Debian tools are missing).
set -uo pipefail

build=$1 source=$2 version=$3 vid=$4 pid=$5

for tool in cpack dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (dpkg-dev provides dpkg-shlibdeps)"
    exit 77
  fi
done
# The validators are what this test is for: missing, they fail it rather than skip it unseen.
for tool in lintian hardening-check appstreamcli desktop-file-validate man groff systemd-analyze; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAIL: $tool is not installed (scripts/setup.sh installs it)"
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack did not build the package"
  exit 1
fi

deb="$work/out/kestrova_${version}_amd64.deb"
if [ ! -f "$deb" ]; then
  ls -l "$work/out"
  echo "FAIL: no $(basename "$deb")"
  exit 1
fi

# Files: each must be in the package, a regular file owned by root, executable where it is a program.
dpkg-deb -c "$deb" >"$work/contents"
check_file() { # path mode
  local line
  line=$(awk -v p="./$1" '$6 == p' "$work/contents")
  if [ -z "$line" ]; then
    fail "$1 is not in the package"
  elif [[ $line != "$2 root/root "* ]]; then
    fail "$1 should be $2 root/root: $line"
  fi
}
for program in kestrova kestrova-cli kestrova-unit; do
  check_file "usr/bin/$program" -rwxr-xr-x
done
for file in usr/share/kestrova/head.hex \
  usr/share/kestrova/examples/kelfont.fontbin \
  usr/share/kestrova/examples/parts/0.bmp \
  usr/share/kestrova/examples/parts/30.bmp \
  usr/share/kestrova/examples/parts/20_24.bmp \
  usr/share/kestrova/examples/parts/25_29.bmp \
  usr/share/kestrova/examples/parts/demo.bmp \
  usr/share/applications/io.kestrova.kestrova.desktop \
  usr/share/metainfo/io.kestrova.kestrova.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/kestrova.svg \
  usr/lib/udev/rules.d/60-kestrova.rules \
  usr/lib/udev/rules.d/61-kestrova-uaccess.rules \
  usr/share/man/man1/kestrova.1.gz \
  usr/share/man/man1/kestrova-cli.1.gz \
  usr/share/man/man1/kestrova-unit.1.gz \
  usr/share/doc/kestrova/copyright \
  usr/share/doc/kestrova/changelog.gz \
  usr/share/doc/kestrova/README.examples \
  usr/share/doc/kestrova/docs/main-window.png \
  usr/lib/systemd/user/kestrova-history.service \
  usr/lib/systemd/user/kestrova-history.timer \
  usr/lib/systemd/user/kestrova-photos.service \
  usr/lib/systemd/user/kestrova-photos.timer; do
  check_file "$file" -rw-r--r--
done
# Documentation lives under usr/share/doc only.
if grep -E '\./usr/share/kestrova/.*README' "$work/contents"; then fail "a README outside usr/share/doc"; fi
# Nothing outside /usr (Debian policy), nothing from the build tree or the tests.
if grep -vE ' \./(usr/.*)?$' "$work/contents"; then fail "files outside /usr"; fi
if grep -E '/(tst_[^/]*|lib[^/]*\.a|[^/]*_autogen)$' "$work/contents"; then fail "build or test files packaged"; fi

# Control fields.
dpkg-deb -f "$deb" >"$work/control"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kestrova ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', expected $version"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
# The package names alone: "libc6 (>= 2.34), a | b" gives libc6, a, b.
depends_names=$(tr ',|' '\n' <<<"$depends" | sed -E 's/^ +//; s/[ (].*//')
for dep in libqt6core6 libqt6gui6 libqt6widgets6 libqt6charts6 libjpeg62-turbo libc6 libstdc++6 \
  libheif1 libsqlite3-0 fonts-ipafont-gothic fonts-dejavu-core qt6-qpa-plugins qt6-translations-l10n qt6-image-formats-plugins; do
  grep -qxF "$dep" <<<"$depends_names" || fail "Depends lacks $dep: $depends"
done

# Unpacked contents: the rules carry this build's USB identity, the data is the source tree's.
root="$work/root"
dpkg-deb -x "$deb" "$root"
for rules in 60-kestrova.rules 61-kestrova-uaccess.rules; do
  if grep -q '@' "$root/usr/lib/udev/rules.d/$rules"; then fail "$rules has an unreplaced @VALUE@"; fi
done
latency_rule=$(grep 'latency_timer' "$root/usr/lib/udev/rules.d/60-kestrova.rules" | grep -v '^#')
[[ $latency_rule == *'ATTRS{idVendor}=="'$vid'"'* && $latency_rule == *'ATTRS{idProduct}=="'$pid'"'* &&
  $latency_rule == *'DRIVER=="ftdi_sio"'* && $latency_rule == *'ATTR{latency_timer}="2"'* ]] ||
  fail "60-kestrova.rules does not set latency_timer 2 for $vid:$pid under ftdi_sio: $latency_rule"
grep -q '^ENV{ID_KESTROVA}=="1", TAG+="uaccess"$' "$root/usr/lib/udev/rules.d/61-kestrova-uaccess.rules" ||
  fail "61-kestrova-uaccess.rules does not tag the unit for uaccess"
cmp -s "$root/usr/share/kestrova/head.hex" "$source/data/head.hex" || fail "packaged head.hex differs from data/"
cmp -s "$root/usr/share/kestrova/examples/kelfont.fontbin" "$source/data/kelfont.fontbin" ||
  fail "packaged font differs from data/"
desktop="$root/usr/share/applications/io.kestrova.kestrova.desktop"
for key in 'Name\[ja\]=' 'Comment\[ja\]=' 'Name=Kestrova' 'Exec=kestrova %f' 'MimeType=image/jpeg;' 'Icon=kestrova' 'Categories=Utility;'; do
  grep -q "^$key" "$desktop" || fail "io.kestrova.kestrova.desktop lacks ${key//\\/}"
done

# The unpacked programs run, with no data file in the current folder and no data folder from the environment.
empty="$work/empty"
mkdir -p "$empty"
version_line=$(cd "$empty" && env -u KESTROVA_DATA_DIR -u KESTROVA_DEVICE "$root/usr/bin/kestrova-cli" --version)
[ "$version_line" = "kestrova-cli $version" ] || fail "installed kestrova-cli --version says '$version_line'"
status=$(cd "$empty" && env -u KESTROVA_DATA_DIR "$root/usr/bin/kestrova-cli" --device sim status 2>"$work/status.err")
rc=$?
if [ $rc -ne 0 ] || [ "$status" != photo-frame ]; then
  cat "$work/status.err"
  fail "installed kestrova-cli --device sim status: exit $rc, output '$status'"
fi
[ -z "$(ls -A "$empty")" ] || fail "kestrova-cli left files in the current folder: $(ls -A "$empty")"

# What a distribution's reviewer runs first. Each prints nothing but its verdict on a clean package.
validate() { # name, command...: fails on a non-zero exit or on any output but appstreamcli's verdict
  local name=$1 out
  shift
  if ! out=$("$@" 2>&1) || [ -n "$(grep -vx '✔ Validation was successful.' <<<"$out")" ]; then
    printf '%s\n' "$out"
    fail "$name has findings"
  fi
}
# lintian: no error and no warning; of the notes, those we fixed must stay fixed. (It says when it runs as
# root; that line is not a finding.) The package overrides nothing.
if grep -E '/lintian/overrides/' "$work/contents"; then fail "the package overrides lintian"; fi
lintian_out=$(lintian --fail-on error,warning --display-info "$deb" 2>&1)
lintian_rc=$?
lintian_out=$(grep -v '^running with root privileges is not recommended!$' <<<"$lintian_out")
if [ $lintian_rc -ne 0 ] || grep -E '^[EW]: |(hardening-no-|binary-has-unneeded-section|no-manual-page|documentation-outside-usr-share-doc|no-copyright-file|no-changelog)' <<<"$lintian_out" >/dev/null; then
  printf '%s\n' "$lintian_out"
  fail "lintian has findings (exit $lintian_rc)"
elif [ -n "$lintian_out" ]; then
  printf 'lintian notes (not failures):\n%s\n' "$lintian_out"
fi
# Control-flow protection is marked on a program only when every object linked into it carries the mark. Debian
# 12's C start files (Scrt1.o, crti.o, crtn.o of libc6-dev) carry none, so no program linked there gets it, Debian's
# own included, though our code is built with -fcf-protection. Where a program built so by this compiler is not
# marked, that one check is left out; on a tool chain that marks it, it is required.
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
cf_option=()
if ! echo 'int main() { return 0; }' | "${cxx:-c++}" -x c++ -fcf-protection -o "$work/cf-probe" - ||
  ! readelf -n "$work/cf-probe" | grep -q 'Properties: x86 feature: IBT, SHSTK'; then
  cf_option=(--nocfprotection)
  echo "note: this tool chain marks no program for control-flow protection; hardening-check leaves that check out"
fi
for program in kestrova kestrova-cli kestrova-unit; do
  # hardening-check prints one "yes" line per check; --quiet prints only the failed ones.
  validate "hardening-check $program" hardening-check --quiet "${cf_option[@]}" "$root/usr/bin/$program"
done
validate "appstreamcli validate" appstreamcli validate --no-net --pedantic --no-color \
  "$root/usr/share/metainfo/io.kestrova.kestrova.metainfo.xml"
validate "desktop-file-validate" desktop-file-validate "$desktop"
# The nightly history job and the daily photo change: their units as systemd reads them (with the unpacked
# program where the job names it, which verify needs to find; the manual pages are not installed here). The
# timers catch up a missed day.
units="$root/usr/lib/systemd/user"
mkdir -p "$work/units"
for job in history photos; do
  sed "s|=kestrova-cli |=$root/usr/bin/kestrova-cli |" "$units/kestrova-$job.service" >"$work/units/kestrova-$job.service"
  cp "$units/kestrova-$job.timer" "$work/units/"
  validate "systemd-analyze verify ($job)" systemd-analyze verify --man=no "$work/units/kestrova-$job.service" \
    "$work/units/kestrova-$job.timer"
  grep -qx 'Persistent=true' "$units/kestrova-$job.timer" || fail "kestrova-$job.timer does not catch up (Persistent=true)"
  grep -q '^OnCalendar=' "$units/kestrova-$job.timer" || fail "kestrova-$job.timer has no OnCalendar"
  grep -q '^EnvironmentFile=%h/.config/Kestrova/jobs.conf$' "$units/kestrova-$job.service" ||
    fail "kestrova-$job.service does not read jobs.conf"
done
grep -qx 'OnCalendar=daily' "$units/kestrova-photos.timer" || fail "kestrova-photos.timer is not daily"
grep -q '^ExecStart=kestrova-cli photos ${KESTROVA_PHOTOS_FOLDER} --fill ${KESTROVA_PHOTOS_FILL} --pick ${KESTROVA_PHOTOS_PICK}$' \
  "$units/kestrova-photos.service" || fail "kestrova-photos.service does not run photos with jobs.conf's folder"
grep -q '^ExecStart=kestrova-cli history ${KESTROVA_EXPORT_DIR} --archive ${KESTROVA_ARCHIVE_DIR}$' \
  "$units/kestrova-history.service" || fail "kestrova-history.service does not run history --archive"
for page in kestrova kestrova-cli kestrova-unit; do
  man_page="$root/usr/share/man/man1/$page.1.gz"
  # groff's warnings go to standard error while man still exits 0.
  validate "man --warnings $page" sh -c 'man --warnings -E UTF-8 -l -Tutf8 -Z "$1" >/dev/null' man "$man_page"
  gzip -dc "$man_page" | grep -q '^\.SH EXIT STATUS' || fail "$page.1 lacks EXIT STATUS"
  gzip -dc "$man_page" | grep -q 'KESTROVA_TRACE' || fail "$page.1 does not name KESTROVA_TRACE"
done
gzip -dc "$root/usr/share/man/man1/kestrova.1.gz" | grep -q 'KESTROVA_DEVICE' || fail "kestrova.1 does not name KESTROVA_DEVICE"
# The changelog's newest entry is this version.
newest=$(gzip -dc "$root/usr/share/doc/kestrova/changelog.gz" | head -1)
[[ $newest == "kestrova ($version) "* ]] || fail "changelog.gz starts with '$newest', not version $version"
head -1 "$root/usr/share/doc/kestrova/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format"

# The maintainer scripts reload udev's rules only where udev runs: here (a build machine, a container) an
# udevadm that fails must not fail the installation or the removal.
dpkg-deb -e "$deb" "$work/control.d"
mkdir -p "$work/fakebin"
printf '#!/bin/sh\necho "udevadm $*" >>"%s"\nexit 1\n' "$work/udevadm.calls" >"$work/fakebin/udevadm"
chmod +x "$work/fakebin/udevadm"
for script in postinst:configure postrm:remove postrm:purge; do
  name=${script%%:*} arg=${script#*:}
  if [ ! -x "$work/control.d/$name" ]; then
    fail "the package has no executable $name"
  elif ! PATH="$work/fakebin:$PATH" sh -e "$work/control.d/$name" "$arg" >"$work/script.out" 2>&1; then
    cat "$work/script.out"
    fail "$name $arg fails where udev does not run properly"
  fi
done
grep -q 'udevadm control --reload-rules' "$work/control.d/postinst" "$work/control.d/postrm" ||
  fail "the maintainer scripts do not reload udev's rules"

# Installed with apt-get, run, removed: as root only, and only when nothing else would change on the machine.
if [ "$(id -u)" -eq 0 ]; then
  bash "$(dirname "$0")/roundtrip.sh" "$deb" "$work/roundtrip"
  case $? in
  0) ;;
  77) echo "note: install round trip skipped (see above)" ;;
  *) fail "the install round trip failed" ;;
  esac
else
  echo "note: install round trip skipped (needs root)"
fi

if [ $failures -ne 0 ]; then
  echo "package contents:"
  cat "$work/contents"
  echo "control:"
  cat "$work/control"
  exit 1
fi
echo "ok: $(basename "$deb"), $(grep -c . "$work/contents") entries"
