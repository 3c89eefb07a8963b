#!/bin/sh
# Renders the sample photographs from the scenes in this folder and converts
# them to the committed JPEG/BMP files.  Ray tracing is slow: on two busy
# cores the start-up photo takes about 5 minutes, the 1600x1200 sample 3,
# the BMP and its black-paint twin 1.5 each and the 4000x3000 one about 15.
#
#   tools/photogen/render.sh            all pictures
#   tools/photogen/render.sh demo       only the start-up photo
#   tools/photogen/render.sh dark       only the black car (the BMP's scene)
#   tools/photogen/render.sh masks      only the body masks (seconds each)
#   tools/photogen/render.sh rimmasks   only the rim masks (seconds each)
#   tools/photogen/render.sh paints     the repainting ground truth: three scenes'
#                                       cars in six paints, gloss and matte, with
#                                       their body masks, at 320x240 (seconds each)
#   THREADS=4 tools/photogen/render.sh  use more cores
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
gen="$here/gen"
threads=${THREADS:-2}
masks="$root/tests/fixtures/bodymask"
mkdir -p "$gen" "$root/assets/resources" "$root/runtime/sample" "$masks"

python3 "$here/carbody.py" "$gen/carbody.inc"

# render SCENE WIDTH HEIGHT ANTIALIAS OUTPUT.png [extra povray options]
render() {
  scene=$1 w=$2 h=$3 aa=$4 out=$5
  shift 5
  start=$(date +%s)
  (cd "$gen" && nice -n 10 povray +I"$here/$scene" +L"$here" +L"$gen" +O"$out" \
    +W"$w" +H"$h" $aa +WT"$threads" -D -V +FN24 "$@" >"$out.log" 2>&1) || {
    tail -20 "$out.log"; exit 1; }
  echo "$scene ${w}x$h: $(( $(date +%s) - start )) s"
}

want() { [ $# -eq 0 ] || [ "$sel" = all ] || [ "$sel" = "$1" ]; }
sel=${1:-all}

if want demo; then
  render demo.pov 1280 960 "+A0.2 +AM2 +R3" "$gen/demo.png"
  convert "$gen/demo.png" -strip -quality 92 -sampling-factor 1x1 -type TrueColor \
    "$root/assets/resources/DEMO_FOTO.jpg"
fi
if want auto2; then
  render auto2.pov 1600 1200 "+A0.25 +AM2 +R2" "$gen/auto2.png"
  convert "$gen/auto2.png" -strip -quality 90 -type TrueColor "$root/runtime/sample/auto-2.jpg"
fi
if want bmp; then
  render profil.pov 800 600 "+A0.2 +AM2 +R3" "$gen/profil.png"
  convert "$gen/profil.png" -strip -type TrueColor BMP3:"$root/runtime/sample/profil.bmp"
fi
if want dark; then
  render ciemny.pov 800 600 "+A0.2 +AM2 +R3" "$gen/ciemny.png"
  convert "$gen/ciemny.png" -strip -type TrueColor BMP3:"$root/runtime/sample/profil-ciemny.bmp"
fi
if want big; then
  # the large one only tests shrinking on open, so it is traced with a
  # cheaper set-up (no antialiasing, coarser soft shadow)
  render duze.pov 4000 3000 "-A" "$gen/duze.png" Declare=Quality=2
  convert "$gen/duze.png" -strip -quality 82 -type TrueColor "$root/runtime/sample/duze-auto.jpg"
fi
if want masks; then
  # Each sample car's painted body panels, white on black, pixel for pixel over
  # its photo: the reference for measuring how well a marking follows the body.
  # No light, no antialiasing and no reflections (+Q7), so the picture is two-valued;
  # the closing fills the panel gaps, which are painted with the body.
  for scene in demo:1280:960 profil:800:600 ciemny:800:600; do
    name=${scene%%:*} size=${scene#*:}
    render "$name.pov" "${size%%:*}" "${size#*:}" "-A +Q7" "$gen/$name-mask.png" Declare=BodyMask=1
    convert "$gen/$name-mask.png" -threshold 50% -morphology Close Disk:2 -type Bilevel -strip "$masks/$name.png"
  done
fi
if want rimmasks; then
  # Each sample car's rims, white on black over its photo: the visible rim outlines that the
  # one-click rim fit is measured against.
  rims="$root/tests/fixtures/rimmask"
  mkdir -p "$rims"
  for scene in demo:1280:960 profil:800:600 ciemny:800:600; do
    name=${scene%%:*} size=${scene#*:}
    render "$name.pov" "${size%%:*}" "${size#*:}" "-A +Q7" "$gen/$name-rimmask.png" Declare=RimMask=1
    convert "$gen/$name-rimmask.png" -threshold 50% -type Bilevel -strip "$rims/$name.png"
  done
fi
if want paints; then
  # The same car and light in black, white, silver, mid grey, red and blue, each
  # gloss and matte, with its body mask: what a repaint of one is compared with.
  # Colours are linear light, as the scenes are traced (assumed_gamma 1).
  truth="$root/tests/fixtures/painttruth"
  mkdir -p "$truth"
  for name in demo profil auto2; do
    render "$name.pov" 320 240 "-A +Q7" "$gen/$name-truthmask.png" Declare=BodyMask=1
    convert "$gen/$name-truthmask.png" -threshold 50% -morphology Close Disk:1 -type Grayscale \
      -strip "$truth/$name-mask.png"
    for paint in black:0.018:0.018:0.02 white:0.86:0.86:0.84 silver:0.6:0.61:0.63 \
                 grey:0.2:0.2:0.2 red:0.55:0.02:0.02 blue:0.03:0.08:0.45; do
      colour=${paint%%:*} rgb=${paint#*:}
      r=${rgb%%:*} gb=${rgb#*:}
      g=${gb%%:*} b=${gb#*:}
      for finish in gloss:0 matte:1; do
        shot="$name-$colour-${finish%%:*}"
        render "$name.pov" 320 240 "+A0.2 +AM2 +R2" "$gen/$shot.png" \
          Declare=PaintR="$r" Declare=PaintG="$g" Declare=PaintB="$b" Declare=PaintMatte="${finish#*:}"
        convert "$gen/$shot.png" -strip -type TrueColor PNG24:"$truth/$shot.png"
      done
    done
  done
fi
