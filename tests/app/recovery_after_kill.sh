#!/usr/bin/env bash
# The real editor killed with SIGKILL in the middle of its work, then started again: answering
# Yes to the recovery question brings the drawing panel back pixel for pixel (the body marked,
# two strokes of paint over it, a sticker), and the work is in the panel, not only in memory.
# Runs the editor on a display of its own, 1024x768, where the editor fills the screen, and works
# it with xdotool as a user would. Usage: recovery_after_kill.sh PATH_TO_CARSTYLER OUTDIR
set -euo pipefail
app=$1
out=$2
rm -rf "$out"
mkdir -p "$out/data"
# Xvfb takes the first free display itself and writes its number once it is ready: two runs
# side by side can never pick the same one.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$out/display" >/dev/null 2>&1 &
xpid=$!
apid=
cleanup() {
  [[ -n $apid ]] && kill -9 "$apid" 2>/dev/null
  kill "$xpid" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 1 100); do [[ -s $out/display ]] && break; sleep 0.1; done
n=$(head -n 1 "$out/display")
[[ -n $n ]] || { echo "the virtual display did not start"; exit 1; }
export DISPLAY=":$n"
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

shot() { xwd -root -silent | convert xwd:- "$1"; }
panel() { convert "$1" -crop 800x600+185+155 +repage "$2"; }
# The red, green and blue of one screen pixel of a saved shot.
pixel() { convert "$1" -format "%[fx:int(255*u.p{$2,$3}.r)] %[fx:int(255*u.p{$2,$3}.g)] %[fx:int(255*u.p{$2,$3}.b)]" info:; }
click() { xdotool mousemove "$1" "$2" sleep 0.3 click 1 sleep 0.6; }
drag() {
  xdotool mousemove "$1" "$2" sleep 0.3 mousedown 1
  for i in $(seq 1 20); do
    xdotool mousemove $(($1 + ($3 - $1) * i / 20)) $(($2 + ($4 - $2) * i / 20)) sleep 0.05
  done
  xdotool mouseup 1 sleep 0.8
}
# Waits until a window of that title shows (the editor's questions), at most a minute.
await_window() {
  for _ in $(seq 1 240); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 && return 0
    sleep 0.25
  done
  echo "no window \"$1\" showed"
  return 1
}
# Waits until the drawing panel shows the photo and holds still: the editor has started.
await_editor() {
  local last=
  for _ in $(seq 1 240); do
    kill -0 "$apid" 2>/dev/null || { echo "the editor ended early"; cat "$out/editor.log"; return 1; }
    shot "$out/wait.png"
    panel "$out/wait.png" "$out/wait-panel.png"
    local now
    now=$(convert "$out/wait-panel.png" rgb:- | md5sum)
    if [[ $(pixel "$out/wait.png" 585 250) != "0 0 0" && $now == "$last" ]]; then return 0; fi
    last=$now
    sleep 0.5
  done
  echo "the editor did not start"
  return 1
}
start_editor() {
  (cd "$(dirname "$app")" && XDG_DATA_HOME="$out/data" SDL_AUDIODRIVER=dummy MPG123_QUIET=1 \
    exec ./"$(basename "$app")" -nosplash --lang en) >"$out/editor.log" 2>&1 &
  apid=$!
  await_editor
}

start_editor
shot "$out/bare.png"
# The body marked: the marking mode, a new polygon, six corners, the first again, Yes.
click 382 118
click 36 410
for corner in "300 420" "620 405" "900 470" "890 545" "640 545" "310 520"; do click $corner; done
click 300 420
await_window Question
xdotool key Return sleep 1
# Two strokes of paint over it with the brush.
click 446 118
click 36 468
drag 350 470 850 480
drag 400 500 800 440
# A sticker: the second picture of the chooser, then OK.
click 576 118
click 36 410
sleep 1.5
click 504 320
click 368 492
xdotool mousemove 1010 740 sleep 2.5
shot "$out/before-kill.png"

# Each edit must show before the kill, or the comparison below proves nothing.
read -r r g b <<<"$(pixel "$out/before-kill.png" 360 480)"
((r < 80 && g < 80 && b < 80)) || { echo "no paint on the body before the kill ($r $g $b)"; exit 1; }
read -r r g b <<<"$(pixel "$out/before-kill.png" 600 432)"
((r > 200 && g > 200 && b > 200)) || { echo "no sticker before the kill ($r $g $b)"; exit 1; }

kill -9 "$apid"
wait "$apid" 2>/dev/null || true
apid=
start_editor
await_window Question
xdotool key Return
xdotool mousemove 1010 740
# The recovered work shows within a few frames; a slow machine gets half a minute.
panel "$out/before-kill.png" "$out/before-kill-panel.png"
for _ in $(seq 1 60); do
  sleep 0.5
  shot "$out/recovered.png"
  panel "$out/recovered.png" "$out/recovered-panel.png"
  differing=$(compare -metric AE "$out/before-kill-panel.png" "$out/recovered-panel.png" null: 2>&1 || true)
  [[ $differing == 0 ]] && break
done
echo "drawing panel pixels that differ after recovery: $differing"
[[ $differing == 0 ]]
