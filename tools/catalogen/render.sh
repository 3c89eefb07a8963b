#!/bin/sh
# Regenerates the element catalog in runtime/data: ray-traces the rims (needs povray; about
# ten minutes on two busy cores), then runs catalogen, which draws the headlight covers and
# the stickers, makes every thumbnail, writes the ini files and a contact sheet for review.
#
#   tools/catalogen/render.sh [BUILD_DIR]      (default build/; must be configured already)
#   RIMS=skip tools/catalogen/render.sh        reuse the rims traced last time
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
gen="$here/gen"
threads=${THREADS:-2}
rims=14
mkdir -p "$gen"

if [ "${RIMS:-}" != skip ]; then
  for n in $(seq 1 $rims); do
    start=$(date +%s)
    (cd "$gen" && nice -n 10 povray +I"$here/rims.pov" +O"$gen/rim$n.png" +W512 +H512 +UA \
      +A0.15 +AM2 +R2 +WT"$threads" -D -V +FN8 Declare=Rim=$n >"$gen/rim$n.log" 2>&1) || {
      tail -20 "$gen/rim$n.log"; exit 1; }
    echo "rim $n: $(( $(date +%s) - start )) s"
  done
fi

nice cmake --build "$build" --target catalogen
QT_QPA_PLATFORM=offscreen "$build/host/catalogen" "$gen" "$root/runtime/data" "$build/catalog"
echo "contact sheet: $build/catalog/contact-sheet.png"
