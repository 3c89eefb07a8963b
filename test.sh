#!/usr/bin/env bash
# Builds everything (installing what it needs) and runs the whole test suite headless.
# ./test.sh --sanitize runs it built with AddressSanitizer and UndefinedBehaviorSanitizer
# (in build-asan/); any report fails the test that caused it.
set -euo pipefail
cd "$(dirname "$0")"
build_dir=build
if [[ ${1:-} == --sanitize ]]; then
  shift
  export SANITIZE=ON
  build_dir=build-asan
  source scripts/sanitize-env.sh
fi
bash scripts/build.sh
export QTEST_FUNCTION_TIMEOUT=60000 SDL_AUDIODRIVER=dummy MPG123_QUIET=1
# Tests that create OpenGL widgets need an X server; one private Xvfb serves the whole run.
run_ctest() {
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    ctest --test-dir "$build_dir" --output-on-failure --timeout 300 "$@"
}
run_ctest -j2 "$@" && exit 0
# LeakSanitizer's stop-the-world tracer itself crashes now and then on a loaded machine ("Tracer
# caught signal"), failing a test that passed, sometimes twice running. Only then are the failed
# tests run again, up to three times; a real failure fails every time.
for _ in 1 2 3; do
  [[ ${SANITIZE:-} == ON ]] &&
    grep -q "Tracer caught signal" "$build_dir/Testing/Temporary/LastTest.log" || exit 1
  echo "LeakSanitizer's tracer crashed: the failed tests run once more"
  run_ctest --rerun-failed && exit 0
done
exit 1
