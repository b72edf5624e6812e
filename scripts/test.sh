#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite (in parallel, one process per test case), then
# the library, simulator and module tests once more under ThreadSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(( $(nproc) * 4 ))  # most cases wait on loopback I/O, not on the CPU

"$top/scripts/install-deps.sh"

cmake --preset default -S "$top"
cmake --build "$top/build" --parallel
ctest --test-dir "$top/build" --output-on-failure --parallel "$jobs"

cmake --preset tsan -S "$top"
cmake --build "$top/build-tsan" --parallel
ctest --test-dir "$top/build-tsan" --output-on-failure --parallel "$jobs"
