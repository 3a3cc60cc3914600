#!/usr/bin/env bash
# Installs the Debian packages the project needs. Idempotent: when every package
# is present it returns at once without touching the package lists.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libcal3d12-dev libopenscenegraph-dev qt6-base-dev libqt6opengl6-dev libxerces-c-dev
  libgtest-dev libgmock-dev libbenchmark-dev python3 libtinygltf-dev
  xvfb xauth libgl1-mesa-dri fontconfig libfontconfig-dev fonts-liberation2
  # a window manager and a window inspector: the editor's test on a small screen
  openbox x11-utils
  # the URW fonts answer "Times" with OpenType files: the tests prove the label
  # still finds a font OSG can read on such a desktop
  fonts-urw-base35
  # a one-machine Slurm cluster runs the array-job test of zembrin-adapt
  slurm-wlm slurmctld slurmd slurm-client munge
  # libFuzzer targets of the readers (scripts/test-fuzz.sh)
  clang-14 libclang-rt-14-dev
  # the test of zembrin-adapt's report.html opens it in headless Chromium
  chromium
)
# Node runs the glTF export checks (the validator and three.js, installed by the
# tests with npm ci). A machine that has Node from elsewhere keeps it: Debian's
# npm would conflict with such a Node.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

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
