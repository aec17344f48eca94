#!/bin/sh
# install_prefix.sh BUILD_DIR SOURCE_DIR
# Installs into a temporary prefix and checks the result: every program and file in its
# place, the installed main program starts (--version, and an offscreen start) and finds
# its manual there; the portable layout (settings file beside the programs) still works.
set -eu
build=$1 src=$2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/glint-install-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; fail "cmake --install"; }

for p in glintboard glintctl glintsim glintboard-outdoor glintboard-address glintboard-service; do
  [ -x "$prefix/bin/$p" ] || fail "bin/$p not installed"
done
for f in lib/systemd/system/glintboard-service.service lib/systemd/system/glintboard-clock.service \
         lib/systemd/system/glintboard-clock.timer \
         share/glintboard/manual/index.html "share/glintboard/版本升级说明.txt" \
         share/applications/org.glintboard.Glintboard.desktop \
         share/applications/org.glintboard.Glintboard.Outdoor.desktop \
         share/applications/org.glintboard.Glintboard.Address.desktop \
         share/icons/hicolor/scalable/apps/org.glintboard.Glintboard.svg \
         share/metainfo/org.glintboard.Glintboard.metainfo.xml; do
  [ -f "$prefix/$f" ] || fail "$f not installed"
done
# Manual pages and shell completion of every program (zsh: site-functions outside /usr).
for p in glintboard glintctl glintsim glintboard-outdoor glintboard-address; do
  for f in share/man/man1/$p.1.gz share/man/zh_TW/man1/$p.1.gz share/bash-completion/completions/$p share/zsh/site-functions/_$p; do
    [ -s "$prefix/$f" ] || fail "$f not installed"
  done
done
# Every picture the manual shows is installed with it.
manual=$prefix/share/glintboard/manual
for img in $(sed -n 's/.*<img src="\([^"]*\)".*/\1/p' "$manual/index.html"); do
  [ -f "$manual/$img" ] || fail "the manual shows $img, which is not installed"
done
# Nothing of the build or the tests goes into the prefix.
if find "$prefix" -name 'test_*' -o -name '*.a' | grep -q .; then fail "test or library files installed"; fi

# A fresh user: configuration and data under the temporary directory only.
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share"
export XDG_RUNTIME_DIR="$tmp/run" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

out=$("$prefix/bin/glintboard" --version) || fail "glintboard --version"
echo "$out"
echo "$out" | grep -q "^glintboard [0-9]" || fail "no version line"
echo "$out" | grep -qF "使用手册：$prefix/share/glintboard/manual/index.html" || fail "installed manual not found"
"$prefix/bin/glintboard-outdoor" --version | grep -q "^glintboard-outdoor " || fail "glintboard-outdoor --version"
"$prefix/bin/glintboard-address" --version | grep -q "^glintboard-address " || fail "glintboard-address --version"
"$prefix/bin/glintctl" --help >/dev/null 2>&1 || "$prefix/bin/glintctl" help >/dev/null 2>&1 || fail "glintctl does not run"

# The window opens and stays up until stopped (exit 124 from timeout: still running).
rc=0
timeout 5 "$prefix/bin/glintboard" --virtual >"$tmp/run.log" 2>&1 || rc=$?
[ "$rc" -eq 124 ] || { cat "$tmp/run.log"; fail "glintboard ended early (exit $rc)"; }
[ -f "$XDG_CONFIG_HOME/glintboard/KV1300_LedSetup.ini" ] || fail "the installed program keeps its settings in ~/.config/glintboard"

# Portable layout: the programs in one directory with the settings file and the manual.
portable=$tmp/portable
mkdir -p "$portable/manual"
cp "$prefix/bin/glintboard" "$portable/"
cp "$XDG_CONFIG_HOME/glintboard/KV1300_LedSetup.ini" "$portable/"
cp "$prefix/share/glintboard/manual/index.html" "$portable/manual/"
out=$("$portable/glintboard" --version) || fail "portable --version"
echo "$out" | grep -qF "使用手册：$portable/manual/index.html" || fail "portable manual not found: $out"
before=$(cksum "$portable/KV1300_LedSetup.ini")
rc=0
timeout 5 "$portable/glintboard" >"$tmp/portable.log" 2>&1 || rc=$?
[ "$rc" -eq 124 ] || { cat "$tmp/portable.log"; fail "portable glintboard ended early (exit $rc)"; }
[ "$(cksum "$portable/KV1300_LedSetup.ini")" = "$before" ] || fail "the portable settings file changed"
echo "install into $prefix and portable layout work"
