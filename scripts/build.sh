#!/usr/bin/env bash
# Configures and builds the project into build/ (executables and runtime folder in build/bin/).
# SANITIZE=ON builds into build-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build_dir=build
sanitize=OFF
bench=ON
if [[ ${SANITIZE:-OFF} == ON ]]; then
  build_dir=build-asan
  sanitize=ON
  bench=OFF  # benchmarks are not run under sanitizers
  source scripts/sanitize-env.sh
fi
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Release} -DCARSTYLER_WERROR=${WERROR:-ON} \
  -DCARSTYLER_SANITIZE=$sanitize -DCARSTYLER_BENCH=$bench >/dev/null
cmake --build "$build_dir" "$@"
