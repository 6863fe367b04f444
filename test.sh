#!/usr/bin/env bash
# Builds everything and runs every test (unit, scenario, end-to-end).
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j"$(nproc)"
