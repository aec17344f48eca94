#!/usr/bin/env bash
# man_pages.sh BUILD_DIR
# Each program's manual page (made at build time from its command table) renders with
# man -l without a groff warning, names the program, and lists what --help lists: every
# option of the program and, for glintctl, every verb with each of its options.
set -u
build=$1 bin=$1/bin share=$1/share/man
passed=0 failed=0
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/glint-man-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
export LC_ALL=C.UTF-8 MANWIDTH=100

for p in glintboard glintctl glintsim glintboard-outdoor glintboard-address glintboard-service; do
  for page in "$share/man1/$p.1" "$share/zh_TW/man1/$p.1"; do
    if [ ! -f "$page" ]; then fail "$page was not made"; continue; fi
    man --warnings -l "$page" >"$tmp/page" 2>"$tmp/err"; rc=$?
    if [ $rc -ne 0 ] || [ -s "$tmp/err" ]; then fail "man -l $page: exit $rc: $(head -c 400 "$tmp/err")"; continue; fi
    # The name line that whatis and apropos read.
    lexgrog "$page" | grep -q "\"$p - " || fail "$page: no name line for whatis: $(lexgrog "$page")"
    passed=$((passed + 1))
  done
  man -l "$share/man1/$p.1" >"$tmp/page" 2>/dev/null
  grep -q "^名称" "$tmp/page" || fail "$p.1 has no 名称 section"
  grep -q "^名稱" < <(man -l "$share/zh_TW/man1/$p.1" 2>/dev/null) || fail "zh_TW/$p.1 is not in Traditional Chinese"
  # Every option the program's --help lists is described in its page.
  for opt in $("$bin/$p" --help | sed -n '/^选项：/,/^$/p' | grep -o -- '--[a-z][a-z-]*'); do
    grep -qE -- "^ *(-[a-zA-Z], )?$opt\b" "$tmp/page" || fail "$p.1 does not describe $opt"
  done
  passed=$((passed + 1))
done

# glintctl: every verb of --help has an entry, and under it each option of VERB --help.
man -l "$share/man1/glintctl.1" >"$tmp/ctl" 2>/dev/null
verbs=$("$bin/glintctl" --help | sed -n '/^命令：/,/^$/p' | grep -E '^  [a-z]' | awk '{ w = $1; if ($2 ~ /^[a-z][a-z-]*$/) w = w " " $2; print w }')
[ "$(echo "$verbs" | wc -l)" -ge 30 ] || fail "glintctl --help lists only $(echo "$verbs" | wc -l) verbs"
while read -r verb; do
  # The entry runs from the verb's synopsis line to the next verb's.
  awk -v v="       $verb" '!on && ($0 == v || index($0, v " ") == 1) { on = 1; blank = 0; print; next }
    on && blank && /^       [^ ]/ { exit } { blank = ($0 == "") } on { print }' "$tmp/ctl" >"$tmp/entry"
  if [ ! -s "$tmp/entry" ]; then fail "glintctl.1 has no entry for $verb"; continue; fi
  for opt in $("$bin/glintctl" $verb --help | sed -n '/^选项：/,/^$/p' | grep -o -- '--[a-z][a-z-]*' | grep -v -- '--help'); do
    grep -qE -- "^ *$opt\b" "$tmp/entry" || fail "glintctl.1: $verb does not describe $opt"
  done
  passed=$((passed + 1))
done <<<"$verbs"

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
