#!/usr/bin/env bash
# Installs the Debian packages the project needs. Idempotent: when every package
# is present it returns at once without touching the package lists.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libcal3d12-dev libopenscenegraph-dev qt6-base-dev libqt6opengl6-dev libxerces-c-dev
  libgtest-dev libgmock-dev libbenchmark-dev python3
  xvfb xauth libgl1-mesa-dri fontconfig fonts-liberation2
  clang-14 libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
