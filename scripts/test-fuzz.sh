#!/usr/bin/env bash
# Builds the readers' fuzz targets with clang into build-fuzz and runs each one
# for a short time (ZEMBRIN_FUZZ_SECONDS, 30 by default) on a copy of its
# committed corpus. Fails on any crash, leak, timeout or sanitizer report; the
# input that caused it is left in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${ZEMBRIN_FUZZ_SECONDS:-30}"

CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DZEMBRIN_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build build-fuzz -j"$(nproc)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
findings="$PWD/build-fuzz/findings"
mkdir -p "$findings"
failed=()
for corpus in fuzz/corpus/*/; do
  target="$(basename "$corpus")"
  cp -r "$corpus" "$work/$target"
  echo "Fuzzing $target for ${seconds}s"
  # The readers print and log every bad line they meet: their output is closed
  # (-close_fd_mask=3); libFuzzer's own reports still reach standard error.
  if ! "build-fuzz/fuzz/$target" "$work/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$findings/$target-" 2>"$work/$target.log"; then
    failed+=("$target")
    tail -n 60 "$work/$target.log"
  fi
  grep -E '^stat::number_of_executed_units' "$work/$target.log" || true
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "Fuzz targets that failed: ${failed[*]} (inputs in $findings)"
  exit 1
fi
