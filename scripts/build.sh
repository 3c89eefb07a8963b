#!/usr/bin/env bash
# Configures and builds the project into build/ (executables and runtime folder in build/bin/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Release} -DCARSTYLER_WERROR=${WERROR:-ON} >/dev/null
cmake --build build "$@"
