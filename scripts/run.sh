#!/usr/bin/env bash
# Installs, builds and starts the editor from the staged installation. On a
# machine without a display, start it under a virtual X server:
#   xvfb-run -a -s "-screen 0 1280x1024x24" bash scripts/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cd build/stage
exec ./Zembrin "$@"
