#!/usr/bin/env bash
# Builds the editor (installing what it needs) and starts it through the launcher.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/build.sh
exec build/bin/carstyler "$@"
