#!/usr/bin/env bash
# Installs what is missing, builds and starts the main program.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --parallel
exec "$BUILD/bin/glintboard" "$@"
