#!/usr/bin/env bash
# Installs the Debian packages the station needs to build, run and test. Idempotent: installs
# only what is missing, and runs apt-get update only when it has something to install.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config clang
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libqt6multimedia6
  firebird-dev libfbclient2 firebird3.0-server firebird3.0-server-core firebird3.0-utils
  libpugixml-dev libssl-dev libcurl4-openssl-dev libcpp-httplib-dev
  libxcb1-dev libxcb-ewmh-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libxlsxwriter-dev poppler-utils python3-aiosmtpd python3-openpyxl
  xvfb xauth x11-utils xdotool imagemagick fonts-dejavu-core
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
