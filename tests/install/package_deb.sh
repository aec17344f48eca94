#!/bin/sh
# package_deb.sh BUILD_DIR BUILD_TYPE LINTIAN
# Builds the DEB as a distribution would take it and holds it to lintian: no error and no
# warning. In release builds every installed program must carry the hardening flags:
# PIE, full RELRO (bind now), stack protector and fortified libc calls.
set -eu
build=$1 type=$2 lintian=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$lintian" ] || fail "lintian not found (package lintian)"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/glint-deb-XXXXXX")
trap 'rm -rf "$tmp"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp" >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; fail "cpack -G DEB"; }
deb=$(ls "$tmp"/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "cpack made no .deb"

# Every tag lintian raises, one a line ("E: glintboard: tag [detail]").
# lintian exits 1 when it found an error, higher when it could not check the package.
rc=0
"$lintian" --display-info --no-tag-display-limit "$deb" >"$tmp/lintian.log" 2>&1 || rc=$?
[ "$rc" -le 1 ] || { cat "$tmp/lintian.log"; fail "lintian could not check the package (exit $rc)"; }
grep -E '^[EW]: ' "$tmp/lintian.log" >"$tmp/bad" || true
if [ -s "$tmp/bad" ]; then
  cat "$tmp/bad" >&2
  fail "lintian reports errors or warnings on $(basename "$deb")"
fi

dpkg-deb -x "$deb" "$tmp/root"
doc=$tmp/root/usr/share/doc/glintboard
[ -f "$doc/copyright" ] || fail "no copyright file"
gzip -t "$doc/changelog.gz" || fail "changelog.gz is not gzip"
version=$(dpkg-deb -f "$deb" Version)
zcat "$doc/changelog.gz" | head -n 1 | grep -qF "glintboard ($version)" || fail "the changelog's first entry is not version $version"

case "$type" in
  Release|RelWithDebInfo|MinSizeRel) ;;
  *) echo "lintian clean; hardening not checked in a $type build"; exit 0 ;;
esac
# lintian's own hardening checks (info level): no program without fortified calls or
# bind-now, none without RELRO or PIE.
if grep -E '^I: .*hardening-' "$tmp/lintian.log" >&2; then fail "lintian finds programs without hardening"; fi
# Every compiled file of the programs got the flags (a program whose calls all have sizes
# unknown at compile time keeps no __*_chk symbol, so the binaries alone cannot show it).
cc=$build/compile_commands.json
[ -f "$cc" ] || fail "no $cc"
n=$(grep -c '"command":.*/src/.*\.cpp' "$cc" || true)
[ "$n" -gt 0 ] || fail "$cc lists no source of src/"
for flag in -D_FORTIFY_SOURCE=2 -fstack-protector-strong; do
  m=$(grep '"command":.*/src/.*\.cpp' "$cc" | grep -c -- "$flag" || true)
  [ "$m" -eq "$n" ] || fail "$flag on $m of the $n compiled sources"
done
fortified=0
for p in glintboard glintctl glintsim glintboard-outdoor glintboard-address; do
  f=$tmp/root/usr/bin/$p
  [ -x "$f" ] || fail "usr/bin/$p missing from the package"
  readelf -hW "$f" | grep -qE 'Type:[[:space:]]+DYN' || fail "$p is not a position-independent executable"
  readelf -dW "$f" >"$tmp/dyn"
  grep -qE '\(FLAGS_1\).*PIE' "$tmp/dyn" || fail "$p: no PIE flag"
  grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' "$tmp/dyn" || fail "$p: not linked with -z now"
  readelf -lW "$f" | grep -q GNU_RELRO || fail "$p: not linked with -z relro"
  readelf --dyn-syms -W "$f" >"$tmp/syms"
  grep -q '__stack_chk_fail' "$tmp/syms" || fail "$p: no stack protector"
  if grep -qE '__[a-z_]+_chk(@|$| )' "$tmp/syms"; then fortified=$((fortified + 1)); fi
done
[ "$fortified" -gt 0 ] || fail "no program has a fortified libc call (_FORTIFY_SOURCE)"
echo "$(basename "$deb"): lintian clean, all programs hardened"
