#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite (in parallel, one process per test case).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
cmake --preset default -S "$top"
cmake --build "$top/build" --parallel
ctest --test-dir "$top/build" --output-on-failure --parallel "$(( $(nproc) * 2 ))"
