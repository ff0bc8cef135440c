#!/usr/bin/env bash
# Installs the Debian packages the project needs. Idempotent; quiet when all are there.
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache pkg-config mold
  libsqlite3-dev libcairo2-dev libzip-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-olefile libgsf-bin poppler-utils zip unzip
  lrzsz libcurl4-openssl-dev python3-pyftpdlib
  libx11-dev libxext-dev xvfb xauth xdotool x11-apps openbox xclip
  fonts-dejavu-core fonts-wqy-microhei
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
$SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
