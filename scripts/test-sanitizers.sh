#!/usr/bin/env bash
# Builds the core's unit tests and the program with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs them: the tests labelled "unit" (pure logic, no window, no browser) and one cycle of the
# real program under Xvfb that ends with the leak check (label "sanitized_program",
# tests/sanitizers); the rest run in the normal build. Called by scripts/test.sh; the caller has
# already set temporary XDG folders.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${CORVANE_ASAN_BUILD_DIR:-$(pwd)/build-asan}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DCORVANE_WERROR=ON -DCORVANE_SANITIZE=ON >/dev/null

cmake --build "$BUILD" -j"${CORVANE_JOBS:-$(nproc)}" --target unit_tests corvane
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$BUILD" -L '^(unit|sanitized_program)$' --output-on-failure -j"${CORVANE_JOBS:-$(nproc)}"
