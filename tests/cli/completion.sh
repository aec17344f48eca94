#!/usr/bin/env bash
# completion.sh BUILD_DIR
# The bash completion made from glintctl's command table offers every verb --help lists,
# the options VERB --help lists, the values of an option with a fixed set, and steps over
# the global options; zsh's gets the same verbs and options. Each program's own options
# complete too.
set -u
build=$(cd "$1" && pwd) || exit 1
bin=$build/bin share=$build/share
passed=0 failed=0
check() {
  if [ "$2" = "$3" ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $1"; echo "  want: $3"; echo "  got:  $2"; fi
}
sorted() { tr ' ' '\n' | sed '/^$/d' | sort -u | tr '\n' ' '; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/glint-comp-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" && touch show.kvl notes.txt && mkdir pictures

# complete PROGRAM WORD... : what bash offers for the last word, in a fresh bash.
complete_words() {
  local program=$1
  shift
  bash --norc --noprofile -c '
    source "$1/bash-completion/completions/$2" || exit 1
    shift 2
    COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 )); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    complete -p "${COMP_WORDS[0]}" >/dev/null || exit 1
    _${COMP_WORDS[0]//-/_}
    printf "%s\n" "${COMPREPLY[@]}"' _ "$share" "$program" "$program" "$@" >"$tmp/reply" 2>"$tmp/reply-err" \
    || echo "(the completion of $program did not load: $(cat "$tmp/reply-err"))" >"$tmp/reply"
  sorted <"$tmp/reply"
}

# The verbs and options as --help prints them.
first_words=$("$bin/glintctl" --help | sed -n '/^命令：/,/^$/p' | grep -E '^  [a-z]' | awk '{ print $1 }' | sorted)
options_of() { "$bin/glintctl" "$@" --help | sed -n '/^选项：/,/^$/p' | grep -oE -- '^ +(-[a-zA-Z], )?--[a-z][a-z-]*' | grep -oE -- '--[a-z-]+$' | sorted; }

check "glintctl <tab>" "$(complete_words glintctl '')" "$(echo "$first_words help" | sorted)"
check "glintctl s<tab>" "$(complete_words glintctl s)" "$(echo "screens send strip" | sorted)"
check "glintctl send show.kvl --<tab>" "$(complete_words glintctl send show.kvl --)" "$(options_of send)"
check "options of send" "$(complete_words glintctl send show.kvl --)" "$(echo "--screen --all --group --json --help" | sorted)"
check "global options are stepped over" "$(complete_words glintctl --settings a.ini --port COM1 = /dev/pts/3 send show.kvl --)" \
  "$(complete_words glintctl send show.kvl --)"
check "glintctl --<tab>" "$(complete_words glintctl --)" "$(echo "--settings --port --help --version" | sorted)"
check "glintctl strip <tab>" "$(complete_words glintctl strip '')" "$("$bin/glintctl" help strip | grep -oE '^  strip [a-z-]+' | awk '{ print $2 }' | sorted)"
check "strip add-text --mode <tab>" "$(complete_words glintctl strip add-text show.kvl --mode '')" "$(echo "font graphics" | sorted)"
check "strip add-text options" "$(complete_words glintctl strip add-text show.kvl --)" "$(options_of strip add-text)"
check "strip add-text --txt <tab> offers files" "$(complete_words glintctl strip add-text show.kvl --txt no)" "notes.txt "
check "a project file" "$(complete_words glintctl send s)" "show.kvl "
check "area render --out <tab> offers directories" "$(complete_words glintctl area render show.kvl --out '')" "pictures "
check "passwords set <tab>" "$(complete_words glintctl passwords set '')" "$(echo "settings tools reset" | sorted)"
check "help strip a<tab>" "$(complete_words glintctl help strip add-t)" "$(echo "add-temperature add-text add-time" | sorted)"
check "no value to complete for --screen" "$(complete_words glintctl send show.kvl --screen '')" ""
check "glintsim --<tab>" "$(complete_words glintsim --)" "$("$bin/glintsim" --help | sed -n '/^选项：/,/^$/p' | grep -oE -- '--[a-z][a-z-]*' | sorted)"
check "glintsim --state-dir <tab>" "$(complete_words glintsim --state-dir '')" "pictures "
check "glintboard --<tab>" "$(complete_words glintboard --)" "$(echo "--virtual --help --version" | sorted)"

# zsh: the generated functions, run in zsh with the completion system's helpers replaced
# by ones that print what they are given.
if command -v zsh >/dev/null; then
  zfile=$share/zsh/site-functions/_glintctl
  zsh -n "$zfile" || { failed=$((failed + 1)); echo "FAIL: $zfile does not parse"; }
  zrun() {
    zsh -f -c '
      _arguments() { print -rl -- "$@" }
      _describe() { print -rl -- "${(@P)${@[-1]}}" }
      source "$1" >/dev/null 2>&1  # its last line completes an empty command line
      shift
      "$@"' _ "$zfile" "$@"
  }
  check "zsh: the verbs" "$(zrun _glintctl_subcommands '' | cut -d: -f1 | sorted)" "$(echo "$first_words help" | sorted)"
  check "zsh: the options of send" "$(zrun _glintctl_command send | grep -oE -- '^(\(- \*\))?--[a-z][a-z-]*' | sed 's/^(- \*)//' | sorted)" \
    "$(echo "--screen --all --group --json --help" | sorted)"
  check "zsh: strip add-text --mode values" "$(zrun _glintctl_command 'strip add-text' | grep -- '^--mode' | sed 's/.*://')" "(font graphics)"
  check "zsh: the strip verbs" "$(zrun _glintctl_subcommands strip | cut -d: -f1 | sorted)" "$(complete_words glintctl strip '')"
else
  echo "zsh is not installed: its completion is not checked"
fi

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
