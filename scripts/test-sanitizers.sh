#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer and UndefinedBehaviorSanitizer in
# a tree of its own (build-sanitize) and runs it. Any finding fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEMBRIN_SANITIZE=ON -DZEMBRIN_BENCHMARKS=OFF \
      "$@" >/dev/null
cmake --build build-sanitize -j"$(nproc)"
supp="$PWD/tests/sanitizer"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:suppressions=$supp/asan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build-sanitize
# The programs with a window run through X and OpenGL libraries built without
# frame pointers: their allocations get no stacks the leak suppressions could
# match, and full unwinding makes these tests too slow. They are checked for
# memory errors and undefined behaviour; leaks are checked everywhere else.
gui='^(ViewerTests|EditorTest|EditorScenarioTest|EditorEqualityTest|MainWindowTest|ZembrinProgramTest)'
ctest --output-on-failure -j"$(nproc)" --timeout 1500 -E "$gui"
ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" ctest --output-on-failure -j"$(nproc)" --timeout 1500 -R "$gui"
