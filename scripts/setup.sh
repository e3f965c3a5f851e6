#!/usr/bin/env bash
# Installs what building, running and testing need on a fresh Debian 12 machine (as root, or
# through sudo). Installs only what is missing, so a second run costs a few seconds.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config mold
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libsodium-dev libunistring-dev libicu-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  fonts-dejavu-core poppler-utils dbus dbus-x11 xvfb xauth openbox
  libxcb1-dev libxcb-xtest0-dev libsm-dev libice-dev shared-mime-info libglib2.0-bin
  clang libclang-rt-14-dev
  libfreexl-dev libshp-dev libwps-dev librevenge-dev libwps-tools libgsf-1-dev
  python3-xlrd python3-dbfread python3-dbf gnumeric xterm lxterminal
  cups printer-driver-cups-pdf
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
