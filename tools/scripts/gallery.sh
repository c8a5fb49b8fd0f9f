#!/usr/bin/env bash
# The gallery: a headless screenshot of every screen and state the menus'
# layout check walks (tests/content/ScreenLayoutTest.cpp), on the phone's
# and the tablet's surfaces, and of both tables on each camera, in one
# folder with an index page (index.html), for a reviewer to see them all
# at once.
#
#   tools/scripts/gallery.sh [FOLDER]      (default build/gallery)
#
# The layout check, run from the test build with QE_GALLERY_DIR, writes the
# keys it pressed and the frames it stopped at; the optimised program
# (./play.sh's build) replays those keys on the same surface and writes
# each stop's frame (--shots). Both builds are made when missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
OUT=${1:-build/gallery}
case "$OUT" in /*) ;; *) OUT="$ROOT/$OUT" ;; esac
JOBS=${JOBS:-4}
TEST_DIR=${TEST_DIR:-build/test}
PLAY_DIR=${PLAY_DIR:-build/play}

rm -rf "$OUT"
mkdir -p "$OUT"
[ -x "$PLAY_DIR/wob/app/pinball" ] || JOBS=$JOBS ./play.sh --help > /dev/null
cmake --build "$PLAY_DIR" -j "$JOBS" --target pinball > /dev/null
cmake --build "$TEST_DIR" -j "$JOBS" --target content_tests pinball_data > /dev/null

# The walk: its faults do not stop the gallery (the pictures show them).
QE_GALLERY_DIR="$OUT" QE_TEST_DATA="$ROOT/data" QE_CONTENT_DIR="$ROOT/$TEST_DIR/data" \
  "$TEST_DIR/tests/content_tests" --gtest_brief=1 --gtest_filter='ScreenLayout.*' > "$OUT/walk.log" 2>&1 ||
  echo "gallery: the layout check found faults (see $OUT/walk.log)"

PROGRAM="$PLAY_DIR/wob/app/pinball"
# A result run on a profile of its own, new, in its folder: the replay meets
# the state its keys were written for, and the reviewer's own profile is left
# alone.
fresh() {
  local dir=$1
  shift
  rm -rf "$dir/profile"
  mkdir -p "$dir/profile"
  XDG_DATA_HOME="$dir/profile" XDG_CACHE_HOME="$dir/profile/cache" "$@"
}
for surface in phone tablet; do
  dir="$OUT/$surface"
  last=$(sort -n "$dir/shots.txt" | tail -1 | cut -d' ' -f1)
  "$PROGRAM" --headless --$surface --seed 1 --data "$PLAY_DIR/data" --frames $((last + 1)) \
    --keys "$dir/keys.txt" --shots "$dir/shots.txt" --screenshot "$dir/last.png" > "$dir/run.log" 2>&1 ||
    echo "gallery: the $surface walk ended early (see $dir/run.log)"
  # Each table on its first camera, then on the second (the view key).
  for table in demo harbour; do
    tdir="$OUT/$surface-$table"
    mkdir -p "$tdir"
    printf '240 down view\n242 up view\n' > "$tdir/keys.txt"
    printf '230 camera1\n330 camera2\n' > "$tdir/shots.txt"
    printf 'camera1 %s on the first camera\ncamera2 %s on the second camera\n' "$table" "$table" > "$tdir/names.txt"
    "$PROGRAM" --headless --$surface --seed 1 --data "$PLAY_DIR/data" --table $table --frames 331 \
      --keys "$tdir/keys.txt" --shots "$tdir/shots.txt" --screenshot "$tdir/last.png" > "$tdir/run.log" 2>&1 ||
      echo "gallery: $table on the $surface ended early (see $tdir/run.log)"
  done
done

# The result screens, which the walk reaches by draining balls the keys
# cannot replay: the demo played to its end from the menus by a player who
# only plunges (a single game, then hot-seat games of 2, 3 and 4). A first
# run finds the frame the result screen comes in; the second replays the
# keys up to it, then moves the focus over its buttons, a picture each.
result_keys() {  # players: the menu's keys, then a plunge every 4 s
  local players=$1 t
  printf '200 down enter\n203 up enter\n'
  if [ "$players" -eq 1 ]; then
    printf '300 down enter\n303 up enter\n'
  else
    printf '300 down down\n303 up down\n340 down enter\n343 up enter\n'
    t=440
    for ((i = 2; i < players; ++i)); do printf '%d down down\n%d up down\n' $t $((t + 3)); t=$((t + 40)); done
    printf '%d down enter\n%d up enter\n' $t $((t + 3))
  fi
  for ((t = 600; t < 30000; t += 240)); do printf '%d down enter\n%d up enter\n' $t $((t + 60)); done
}
for surface in phone tablet; do
  for players in 1 2 3 4; do
    if [ $players -eq 1 ]; then name=single; screen=ResultScreen; else name=hotseat$players; screen=HSResultScreen; fi
    rdir="$OUT/$surface-result-$name"
    mkdir -p "$rdir"
    result_keys $players > "$rdir/play.txt"
    fresh "$rdir/find" "$PROGRAM" --headless --$surface --seed 1 --data "$PLAY_DIR/data" --frames 30000 --keys "$rdir/play.txt" \
      > "$rdir/find.log" 2>&1 || true
    at=$(sed -n "s/.*screen: $screen at frame \([0-9]*\).*/\1/p" "$rdir/find.log" | head -1)
    if [ -z "$at" ]; then
      echo "gallery: no $screen on the $surface for $players player(s) (see $rdir/find.log)"
      continue
    fi
    # The keys before the screen (a press whose release comes later is
    # dropped whole), then the focus moves.
    awk -v at="$at" '$1 < at { if ($2 == "down") { pending[$3] = $0 } else if ($3 in pending) { print pending[$3]; print; delete pending[$3] } }' \
      "$rdir/play.txt" > "$rdir/keys.txt"
    if [ $players -eq 1 ]; then
      moves="right:Leaderboards down:Main-menu left:Share up:Restart"  # Share where it shows
    else
      moves="right:Main-menu left:Restart"
    fi
    # The lines count up first, then the buttons take keys.
    t=$((at + 900)); : > "$rdir/shots.txt"; : > "$rdir/names.txt"; n=0
    for move in $moves; do
      key=${move%%:*}; button=${move#*:}; n=$((n + 1))
      printf '%d down %s\n%d up %s\n' $t "$key" $((t + 3)) "$key" >> "$rdir/keys.txt"
      printf '%d r%d\n' $((t + 40)) $n >> "$rdir/shots.txt"
      printf 'r%d %s result, %s focused\n' $n "$name" "${button/-/ }" >> "$rdir/names.txt"
      t=$((t + 60))
    done
    fresh "$rdir" "$PROGRAM" --headless --$surface --seed 1 --data "$PLAY_DIR/data" --frames $((t + 1)) --keys "$rdir/keys.txt" \
      --shots "$rdir/shots.txt" --screenshot "$rdir/last.png" > "$rdir/run.log" 2>&1 ||
      echo "gallery: the $surface $name result ended early (see $rdir/run.log)"
  done
done

# The index: one section per run, each picture under its stop's name.
{
  echo '<!DOCTYPE html><html><head><meta charset="utf-8"><title>Gallery</title>'
  echo '<style>body{background:#222;color:#ddd;font-family:sans-serif}figure{display:inline-block;margin:6px;vertical-align:top}'
  echo 'img{height:400px;border:1px solid #555}figcaption{max-width:260px;font-size:12px}</style></head><body>'
  for dir in "$OUT"/*/; do
    name=$(basename "$dir")
    [ -f "$dir/names.txt" ] || continue
    echo "<h2>$name</h2>"
    while read -r file stop; do
      [ -f "$dir/$file.png" ] && echo "<figure><img src=\"$name/$file.png\"><figcaption>$file $stop</figcaption></figure>"
    done < "$dir/names.txt"
    # Stops after a ball the walk put into the drain: the keys cannot
    # replay that, so they are named, not drawn.
    if [ -s "$dir/undrawn.txt" ]; then
      echo "<p>Not drawn (reached through drained balls):</p><ul>"
      sed 's/.*/<li>&<\/li>/' "$dir/undrawn.txt"
      echo "</ul>"
    fi
  done
  echo '</body></html>'
} > "$OUT/index.html"
echo "gallery: $OUT/index.html"
