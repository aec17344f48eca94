#!/usr/bin/env bash
# Takes the manual's and the AppStream screenshots anew from the real windows on a private
# Xvfb display and puts them into docs/manual/images. Look at them before committing.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build}
cmake --build "$BUILD" --parallel "${JOBS:-6}" --target test_screenshots test_virtual_display
sh tests/screenshots/under_xvfb.sh "$(command -v Xvfb)" "$BUILD/tests" . docs/manual/images
