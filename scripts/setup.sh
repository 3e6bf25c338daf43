#!/usr/bin/env bash
# Installs the Debian packages Kestrova needs to build, run and test. Skips apt-get when all are present.
set -euo pipefail
PACKAGES=(cmake g++ make qt6-base-dev qt6-base-dev-tools libjpeg62-turbo-dev qt6-qpa-plugins dpkg-dev file
  fonts-ipafont-gothic fonts-dejavu-core qt6-translations-l10n xvfb xauth imagemagick libjpeg-turbo-progs python3
  libftdi1-dev pkg-config libheif-dev libtiff-dev zlib1g-dev qt6-image-formats-plugins libheif-examples netpbm qt6-charts-dev qt6-svg-dev
  libsqlite3-dev zip unzip
  mosquitto mosquitto-clients libmosquitto-dev prometheus influxdb influxdb-client
  clang-format git
  libopencv-objdetect-dev opencv-data python3-skimage)
# The package test's validators, without what they only recommend (devscripts, for hardening-check, would
# bring a mail server and half of the Debian tool chest): lintian, hardening-check, appstreamcli,
# desktop-file-validate, man with groff, systemd-analyze (systemd) for the nightly job's units.
CHECKERS=(lintian devscripts appstream desktop-file-utils man-db groff systemd)
missing=() missing_checkers=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
for p in "${CHECKERS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing_checkers+=("$p")
done
if ((${#missing[@]} + ${#missing_checkers[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  if ((${#missing[@]})); then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
  fi
  if ((${#missing_checkers[@]})); then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing_checkers[@]}"
  fi
fi
