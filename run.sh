#!/usr/bin/env bash
# Installs what is missing, builds and starts the main program. With no serial hardware
# configured it starts on the virtual line with a one-screen settings file, so the program
# can be tried at once: compose a text, press "发  送" and watch the virtual display.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --parallel --target glintboard
# The configurators the main program starts; not needed to run it.
for t in glintboard-address glintboard-outdoor; do
  cmake --build "$BUILD" --parallel --target "$t" >/dev/null 2>&1 || true
done

conf="${XDG_CONFIG_HOME:-$HOME/.config}/glintboard/glintboard.conf"
hardware=no
if [ -f "$conf" ] && grep -q '^\[ports\]' "$conf"; then hardware=yes; fi
for d in /dev/ttyUSB* /dev/ttyACM*; do [ -e "$d" ] && hardware=yes; done
args=()
if [ "$hardware" = no ] && [ "$#" -eq 0 ]; then
  args=(--virtual)
fi
exec "$BUILD/bin/glintboard" "${args[@]}" "$@"
