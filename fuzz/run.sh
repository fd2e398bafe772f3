#!/usr/bin/env bash
# Builds the fuzz targets and runs each from the committed seeds.
#   fuzz/run.sh            a fixed number of runs per target, as CI does
#   fuzz/run.sh 600        each target for 600 seconds instead
# New inputs go to a scratch corpus; the committed seeds are only read.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-}
build=build/fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKONZOL_DEVELOPER_MODE=ON -DKONZOL_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$build" --target fuzz_dialogue fuzz_vowels -j"$(nproc)"

for name in dialogue vowels; do
  target="$build/fuzz/fuzz_$name"
  scratch=$(mktemp -d)
  log=$(mktemp)
  if [ -n "$seconds" ]; then limit=(-max_total_time="$seconds"); else limit=(-runs=100000); fi
  echo "fuzz_$name: ${limit[*]}"
  status=0
  "$target" "${limit[@]}" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/$name-" -print_final_stats=1 "$scratch" "fuzz/corpus/$name" >"$log" 2>&1 || status=$?
  grep -E 'INFO: seed corpus|DONE|stat::number_of_executed_units|stat::peak_rss_mb|invariant|ERROR|SUMMARY' "$log" || true
  echo "corpus grown to $(ls "$scratch" | wc -l) inputs"
  rm -rf "$scratch"
  if [ "$status" -ne 0 ]; then
    tail -40 "$log" >&2
    echo "fuzz_$name failed (status $status; failing input kept as $build/$name-*)" >&2
    exit 1
  fi
  rm -f "$log"
done
