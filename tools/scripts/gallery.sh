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
