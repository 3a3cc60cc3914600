#!/usr/bin/env bash
# Installs, builds and starts the main program from the staged installation.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cd build/stage
exec ./ZembrinInfo "$@"
