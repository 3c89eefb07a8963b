#!/usr/bin/env bash
# Regenerates the background tracks in runtime/music and the test tone in tests/fixtures/audio:
# builds the synthesiser, renders WAV files and encodes them with lame (Debian package "lame").
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

command -v lame >/dev/null || { echo "lame is needed: apt-get install lame" >&2; exit 1; }
"${CXX:-c++}" -O2 -std=c++20 -o "$work/musicgen" "$root/tools/musicgen/musicgen.cpp"

"$work/musicgen" tracks "$work"
for wav in "$work"/*.wav; do
  name="$(basename "$wav" .wav)"
  title="${name#*_}"
  lame --quiet --cbr -b 112 -q 2 --add-id3v2 --tt "${title^}" "$wav" "$root/runtime/music/$name.mp3"
done

"$work/musicgen" fixture "$work/tone.wav"
lame --quiet --cbr -b 64 -q 2 "$work/tone.wav" "$root/tests/fixtures/audio/tone2s.mp3"
lame --quiet -m m -b 32 --resample 22.05 "$work/tone.wav" "$root/tests/fixtures/audio/mono22k.mp3"
ls -l "$root"/runtime/music/*.mp3 "$root"/tests/fixtures/audio/*.mp3
