#!/usr/bin/env bash
# Installs, builds and runs every test, then a short run of every fuzz target.
# Tests that need OpenGL start their own X server through xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cd build
ctest --output-on-failure -j"$(nproc)"
cd ..
bash scripts/test-fuzz.sh
