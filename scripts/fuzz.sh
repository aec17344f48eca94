#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers) and
# runs each of them for N minutes (default 5), one after another:
#   scripts/fuzz.sh [MINUTES] [TARGET...]      e.g. scripts/fuzz.sh 10 gif_walker card_frames
# Corpora grow in build-fuzz/corpus/<target>/; a crash leaves build-fuzz/crash-<target>-*
# and makes the script exit 1. Replay one with build-fuzz/bin/fuzz_<target> FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
MINUTES=${1:-5}
shift || true
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
if ! [[ "$MINUTES" =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh [MINUTES] [TARGET...]" >&2
  exit 2
fi
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGLINT_BUILD_FUZZ=ON -DGLINT_BUILD_TESTS=OFF >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*.cpp; do
    targets+=("$(basename "$src" .cpp)")
  done
fi
cmake --build "$BUILD" --parallel "${FUZZ_JOBS:-6}" --target "${targets[@]/#/fuzz_}"
export QT_QPA_PLATFORM=offscreen
failed=0
for t in "${targets[@]}"; do
  corpus="$BUILD/corpus/$t"
  mkdir -p "$corpus"
  echo "== fuzz_$t for $MINUTES min"
  if ! "$BUILD/bin/fuzz_$t" "$corpus" -max_total_time=$((MINUTES * 60)) -timeout=20 -rss_limit_mb=2048 \
      -artifact_prefix="$BUILD/crash-$t-" -print_final_stats=1 2>"$BUILD/fuzz_$t.log"; then
    echo "fuzz_$t found a problem: see $BUILD/fuzz_$t.log and $BUILD/crash-$t-*" >&2
    failed=1
  fi
  grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb|Done)" "$BUILD/fuzz_$t.log" || true
done
exit $failed
