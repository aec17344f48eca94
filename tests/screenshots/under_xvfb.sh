#!/bin/sh
# under_xvfb.sh XVFB TEST_DIR SOURCE_DIR OUT_DIR
# Starts a private Xvfb (its own display number, chosen by the server), photographs the
# real windows there (test_screenshots) and the desktop of the virtual display test, then
# checks that every picture the manual and the AppStream metainfo show was made.
# scripts/screenshots.sh runs this with OUT_DIR = docs/manual/images to refresh them.
set -eu
xvfb=$1 tests=$2 src=$3 out=$4
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$xvfb" ] || fail "Xvfb not found (package xvfb)"
mkdir -p "$out"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/glint-shots-XXXXXX")
xpid=
cleanup() { [ -n "$xpid" ] && kill "$xpid" 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
"$xvfb" -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xpid=$!
i=0
while [ ! -s "$tmp/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$tmp/display" ] || { cat "$tmp/xvfb.log"; fail "Xvfb did not start"; }
display=:$(cat "$tmp/display")
# A fresh user: nothing of this machine's configuration in the pictures.
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_RUNTIME_DIR="$tmp/run" GLINT_SCREENSHOT_DIR="$out"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
DISPLAY=$display QT_QPA_PLATFORM=xcb "$tests/test_screenshots" || fail "test_screenshots"
QT_QPA_PLATFORM=offscreen "$tests/test_virtual_display" --gtest_filter='MainWindowWithDisplays.*' >"$tmp/vd.log" 2>&1 \
  || { cat "$tmp/vd.log"; fail "test_virtual_display"; }

for img in $(sed -n 's/.*<img src="images\/\([^"]*\)".*/\1/p' "$src/docs/manual/index.html"); do
  [ -s "$out/$img" ] || fail "the manual shows images/$img, which no test makes"
done
n=0
for img in $(sed -n 's:.*<image[^>]*>.*/manual/images/\([^<]*\)</image>.*:\1:p' "$src/data/org.glintboard.Glintboard.metainfo.xml"); do
  [ -s "$out/$img" ] || fail "the metainfo shows $img, which no test makes"
  n=$((n + 1))
done
[ "$n" -ge 1 ] || fail "the metainfo shows no screenshot of the manual's"
echo "screenshots made in $out"
