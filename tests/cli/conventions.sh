#!/usr/bin/env bash
# conventions.sh BIN_DIR
# Every program answers -h/--help and -V/--version on stdout with exit 0, without a
# display; an unknown option is called unknown on stderr with exit 2; glintctl also
# answers "help VERB" and "VERB --help" alike.
set -u
bin=$1
tmp=$(mktemp -d "${TMPDIR:-/tmp}/glint-conv-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
passed=0 failed=0
# check DESCRIPTION CONDITION: the condition is evaluated after the last run.
check() {
  if eval "$2"; then passed=$((passed + 1))
  else failed=$((failed + 1)); echo "FAIL: $1 (exit $rc)"; echo "  stdout: $(head -c 300 "$tmp/out")"; echo "  stderr: $(head -c 300 "$tmp/err")"; fi
}
# No display of any kind, a fresh home.
run() {
  env -i PATH="$PATH" HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_RUNTIME_DIR="$tmp/run" LC_ALL=${LOCALE:-C.UTF-8} \
    "$@" >"$tmp/out" 2>"$tmp/err"
  rc=$?
}
mkdir -p "$tmp/home" "$tmp/run" && chmod 700 "$tmp/run"

for p in glintboard glintctl glintsim glintboard-outdoor glintboard-address glintboard-service; do
  for opt in -h --help; do
    run "$bin/$p" $opt
    check "$p $opt" '[ $rc -eq 0 ] && grep -q "^用法：$p" "$tmp/out" && [ ! -s "$tmp/err" ]'
  done
  for opt in -V --version; do
    run "$bin/$p" $opt
    check "$p $opt" '[ $rc -eq 0 ] && grep -q "^$p [0-9][0-9.]*$" "$tmp/out" && [ ! -s "$tmp/err" ]'
  done
  # Qt takes its own options (-platform …) before the window programs look at theirs, so
  # this one needs a platform; offscreen is one without a display.
  run env QT_QPA_PLATFORM=offscreen "$bin/$p" --no-such-option
  check "$p --no-such-option" '[ $rc -eq 2 ] && grep -q "未知选项 --no-such-option" "$tmp/err" && [ ! -s "$tmp/out" ]'
done

# glintctl: one verb's help, whichever way it is asked for.
run "$bin/glintctl" send --help
cp "$tmp/out" "$tmp/send-help"
check "send --help" 'grep -q "^用法：glintctl send FILE (--screen N | --all | --group N)" "$tmp/out"'
for way in "help send" "send -h" "send f.kvl --all --help"; do
  run "$bin/glintctl" $way
  check "glintctl $way" '[ $rc -eq 0 ] && cmp -s "$tmp/out" "$tmp/send-help" && [ ! -s "$tmp/err" ]'
done
# A value that looks like --help is a value, not a request for help.
run "$bin/glintctl" --settings "$tmp/none.ini" strip add-text f.kvl --screen 1 --set 1 --text --help
check "--text --help is a text" '[ $rc -eq 2 ] && ! grep -q "用法" "$tmp/out"'
run "$bin/glintctl" help strip
check "help strip" '[ $rc -eq 0 ] && grep -q "strip add-text" "$tmp/out" && grep -q "strip set" "$tmp/out" && ! grep -q "area set" "$tmp/out"'
run "$bin/glintctl" strip
check "strip without a verb" '[ $rc -eq 2 ] && grep -q "strip add-text" "$tmp/err" && [ ! -s "$tmp/out" ]'
# A word that is a verb and the first word of others ("screens", "screens add"): help
# lists both.
"$bin/glintctl" --help | sed -n '/^命令：/,/^$/p' | grep -E '^  [a-z]' | awk '{ print $1, $2 }' >"$tmp/verbs"
for w in $(awk '{ print $1 }' "$tmp/verbs" | sort -u); do
  if grep -qE "^$w ([^a-z]|$)" "$tmp/verbs" && grep -qE "^$w [a-z]" "$tmp/verbs"; then
    run "$bin/glintctl" help "$w"
    check "help $w" '[ $rc -eq 0 ] && grep -q "^用法：glintctl $w" "$tmp/out" && grep -q "“glintctl $w”的命令" "$tmp/out"'
  fi
done
run "$bin/glintctl" help nosuchverb
check "help nosuchverb" '[ $rc -eq 2 ] && grep -q "nosuchverb" "$tmp/err" && [ ! -s "$tmp/out" ]'
run "$bin/glintctl" nosuchverb
check "nosuchverb" '[ $rc -eq 2 ] && grep -q "未知命令 nosuchverb" "$tmp/err" && [ ! -s "$tmp/out" ]'
run "$bin/glintctl" send f.kvl --all --bogus
check "send --bogus" '[ $rc -eq 2 ] && grep -q "send：未知选项 --bogus" "$tmp/err"'
run "$bin/glintctl" send f.kvl --screen
check "send --screen without a value" '[ $rc -eq 2 ] && grep -q "选项 --screen 需要一个值" "$tmp/err"'
run "$bin/glintctl" --settings
check "--settings without a value" '[ $rc -eq 2 ] && grep -q "选项 --settings 需要一个值" "$tmp/err"'
run "$bin/glintctl"
check "no command" '[ $rc -eq 2 ] && [ ! -s "$tmp/out" ] && grep -q "^用法：glintctl" "$tmp/err"'
# The global options still reach the verb.
run "$bin/glintctl" --settings "$tmp/none.ini" --port COM1=/dev/null screens
check "--settings and --port before a verb" '[ $rc -eq 2 ] && grep -q "none.ini" "$tmp/err" && ! grep -q "未知" "$tmp/err"'
# --name=VALUE keeps a VALUE that holds "=" itself.
run "$bin/glintctl" --settings="$tmp/none.ini" --port=COM1=/dev/null screens
check "--port=COM1=DEVICE" '[ $rc -eq 2 ] && grep -q "none.ini" "$tmp/err" && ! grep -q -- "--port" "$tmp/err"'
# Traditional Chinese under zh_TW.
LOCALE=zh_TW.UTF-8 run "$bin/glintctl" --help
check "zh_TW --help" 'grep -q "顯示本幫助並退出" "$tmp/out"'
LOCALE=zh_TW.UTF-8 run "$bin/glintsim" --bogus
check "zh_TW unknown option" 'grep -q "未知選項 --bogus" "$tmp/err"'
LOCALE=zh_TW.UTF-8 run "$bin/glintboard-service" --project "$tmp/p.kvl" --http-port 99999
check "zh_TW service usage error" '[ $rc -eq 2 ] && grep -q "http-port 必須在 0..65535 之間，不是 99999" "$tmp/err"'

# Without XDG_RUNTIME_DIR (cron, a service) glintsim says only its own message.
env -i PATH="$PATH" HOME="$tmp/home" LC_ALL=C.UTF-8 "$bin/glintsim" --card 1:9 >"$tmp/out" 2>"$tmp/err"
rc=$?
check "glintsim without XDG_RUNTIME_DIR" '[ $rc -eq 2 ] && grep -q "型号“9”" "$tmp/err" && ! grep -q "QStandardPaths" "$tmp/err"'
# Nor does the service, started by systemd or cron.
env -i PATH="$PATH" HOME="$tmp/home" LC_ALL=C.UTF-8 "$bin/glintboard-service" --project "$tmp/p.kvl" --settings "$tmp/none.ini" >"$tmp/out" 2>"$tmp/err"
rc=$?
check "glintboard-service without XDG_RUNTIME_DIR" '[ $rc -eq 2 ] && grep -q "none.ini" "$tmp/err" && ! grep -q "QStandardPaths" "$tmp/err"'

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
