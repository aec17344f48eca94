#!/usr/bin/env bash
# manual_commands.sh SOURCE_DIR BIN_DIR
# The manual's table of window commands and glintctl verbs: every command and control
# number of the window's menus, toolbar, program tree and panels has a row in the table of
# its own panel, and every glintctl command the table names is one glintctl has.
set -u
src=$1 bin=$2
page=$src/docs/manual/commands.html
passed=0 failed=0
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }
[ -f "$page" ] || { echo "FAIL: $page is missing"; echo "0 passed, 1 failed"; exit 1; }
grep -q 'href="commands.html"' "$src/docs/manual/index.html" || fail "index.html does not link commands.html"

# The rows of the table that names a header as its source: their first cells.
rows_of() { awk -v h="$1" 'index($0, "data-source=\"" h "\"") { on = 1; next } on && /<\/table>/ { exit }
                           on { if (match($0, /^<tr><td>[0-9]+<\/td>/)) print substr($0, 9, RLENGTH - 13) }' "$page"; }

for header in src/app/CommandIds.h src/project/ui/CProgramTreeDlg.h src/strip/ui/CStripPageDlg.h \
              src/area/ui/CAreaEditDlg.h src/area/ui/CLineTextDlg.h src/timetemp/ui/CTimeTempDlg.h; do
  [ -f "$src/$header" ] || { fail "$header is gone: update the test and the table"; continue; }
  rows=$(rows_of "$header")
  [ -n "$rows" ] || { fail "no table for $header in commands.html"; continue; }
  # Command and control numbers: "= 1234" in enums and constants (the dialog's own
  # three-digit resource number is no command).
  for id in $(grep -oE '=[[:space:]]*[0-9]{4,5}\b' "$src/$header" | grep -oE '[0-9]+' | sort -u); do
    if grep -qx "$id" <<<"$rows"; then passed=$((passed + 1)); else fail "$header: $id has no row in its table"; fi
  done
done

# Every glintctl command the page names exists: "glintctl help WORD [WORD]" answers.
while read -r words; do
  [ "$words" = help ] && words=""
  if "$bin/glintctl" help $words >/dev/null 2>&1; then
    passed=$((passed + 1))
  else
    fail "commands.html names \"glintctl $words\", which glintctl does not know"
  fi
done < <(grep -oE '<code>glintctl [a-z][a-z-]*( [a-z][a-z-]*)?' "$page" | sed 's/<code>glintctl //' | sort -u)

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
