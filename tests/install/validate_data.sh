#!/bin/sh
# validate_data.sh DATA_DIR DESKTOP_FILE_VALIDATE APPSTREAMCLI SRC_DIR
# Every desktop entry passes desktop-file-validate, the metainfo appstreamcli (no network),
# every entry's icon and program exist in the source tree, and the program it starts names
# that entry as its desktop file (so the desktop matches its windows to the entry).
set -eu
data=$1 dfv=$2 asc=$3 src=$4
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$dfv" ] || fail "desktop-file-validate not found (package desktop-file-utils)"
[ -x "$asc" ] || fail "appstreamcli not found (package appstream)"
n=0
for f in "$data"/*.desktop; do
  "$dfv" "$f" || fail "desktop-file-validate $f"
  icon=$(sed -n 's/^Icon=//p' "$f")
  [ -f "$data/icons/$icon.svg" ] || fail "$f: icon $icon.svg missing"
  [ "$(basename "$f" .desktop)" = "$icon" ] || fail "$f: icon name differs from the desktop id"
  exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$f")
  main=$(grep -rlF "setApplicationName(QStringLiteral(\"$exec\"))" "$src" | head -n 1)
  [ -n "$main" ] || fail "$f: no program sets its name to $exec"
  grep -qF "setDesktopFileName(QStringLiteral(\"$icon\"))" "$main" || fail "$main: desktop file name is not $icon"
  n=$((n + 1))
done
[ "$n" -eq 3 ] || fail "expected 3 desktop entries, found $n"
for m in "$data"/*.metainfo.xml; do
  "$asc" validate --no-net "$m" || fail "appstreamcli validate $m"
  id=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$m")
  [ -f "$data/$id" ] || fail "$m launches $id, which is not in $data"
done
# Project files open in the program: its entry takes a file and names their type.
grep -q '^Exec=glintboard %f$' "$data/org.glintboard.Glintboard.desktop" || fail "the entry does not pass the file on"
grep -q '^MimeType=application/x-glintboard-project;$' "$data/org.glintboard.Glintboard.desktop" || fail "the entry names no project type"
grep -q '<mime-type type="application/x-glintboard-project">' "$data/org.glintboard.Glintboard.mime.xml" || fail "no project type"
grep -q '<glob pattern="\*.kvl"/>' "$data/org.glintboard.Glintboard.mime.xml" || fail "the project type does not match *.kvl"
for s in "$data"/icons/*.svg; do
  grep -q '<svg' "$s" || fail "$s is not an SVG"
done
echo "desktop entries, icons and metainfo valid"
