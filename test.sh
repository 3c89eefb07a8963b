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
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  ctest --test-dir "$build_dir" --output-on-failure -j2 --timeout 300 "$@"
