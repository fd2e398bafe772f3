#!/usr/bin/env bash
# Runs chosen tests of a build N times in a row with one busy process per
# core beside them, as a shared CI machine often is; stops at the first
# failure and shows its output. Not part of CI: it proves that a test
# cannot fail by chance.
#   tests/under_load.sh BUILD_DIR N [CTEST_OPTIONS...]
#   tests/under_load.sh build/wasm 20 -R '^wasm\.browser\.webkit$'
#   tests/under_load.sh build/ci 5
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR N [CTEST_OPTIONS...]" >&2
  exit 2
fi
build=$1
runs=$2
shift 2
busy=()
end_busy() {
  for pid in "${busy[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
}
trap end_busy EXIT
for _ in $(seq "$(nproc)"); do
  yes >/dev/null &
  busy+=($!)
done
echo "$(nproc) busy processes: ${busy[*]}"
ctest --test-dir "$build" --repeat until-fail:"$runs" --output-on-failure "$@"
