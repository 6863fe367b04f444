#!/usr/bin/env bash
# Builds Mivor and starts it on the default drive map (C: = your home, Z: = /).
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh >/dev/null
exec "${BUILD_DIR:-build}/bin/mivor" "$@"
