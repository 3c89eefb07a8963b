#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer into build-fuzz/ and runs each for a while on
# its corpus (build-fuzz/fuzz/corpus/NAME, started from the seeds the project writes).
# Usage: scripts/fuzz.sh [SECONDS per target, default 20] [NAME...]; findings are left in
# build-fuzz/fuzz/findings/NAME and make the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
FUZZ=ON bash scripts/setup.sh
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# Leaks of system libraries that are not ours (the seed makers encode photos with them).
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitize/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen MPG123_QUIET=1
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCARSTYLER_WERROR=${WERROR:-ON} -DCARSTYLER_FUZZ=ON -DCARSTYLER_TESTS=OFF -DCARSTYLER_BENCH=OFF >/dev/null
cmake --build build-fuzz --target fuzzers
dir=build-fuzz/fuzz
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=()
  for f in "$dir"/fuzz_*; do [[ -f $f && -x $f ]] && targets+=("${f##*/fuzz_}"); done
fi
status=0
for t in "${targets[@]}"; do
  mkdir -p "$dir/corpus/$t" "$dir/findings/$t"
  "$dir/seeds_$t" "$dir/corpus/$t"
  echo "fuzz: $t for ${seconds}s"
  # One process, 1 MB inputs at most; a run above 10 s (generous: the machine may be shared) or
  # 2 GB counts as a finding.
  if ! "$dir/fuzz_$t" "$dir/corpus/$t" -max_total_time="$seconds" -max_len=1048576 \
      -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$dir/findings/$t/" -print_final_stats=1 \
      2>"$dir/$t.log"; then
    tail -n 60 "$dir/$t.log"
    status=1
  fi
  grep -E "^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)" \
    "$dir/$t.log" || true
done
exit $status
