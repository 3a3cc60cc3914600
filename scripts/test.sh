#!/usr/bin/env bash
# Installs, builds and runs every test: the suite, then the same suite built
# with the address and undefined-behaviour sanitizers, then a short run of every
# fuzz target. Tests that need OpenGL start their own X server through xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
(cd build && ctest --output-on-failure -j"$(nproc)")
bash scripts/test-sanitizers.sh
bash scripts/test-fuzz.sh
