#!/bin/sh
# Builds both fuzz targets and runs each on a copy of the starting corpus: the
# player for a bounded time, then the reader for a bounded number of inputs.
# Exits non-zero on any finding (crash, sanitizer report, leak) of either.
# Usage: fuzz/run.sh [player seconds] [reader inputs]   (defaults 60 and 2000000;
# FUZZ_DIR names the folder the targets are built and run in, default build/fuzz)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
seconds=${1:-60}
inputs=${2:-2000000}
# In the checkout's own build folder, so that two checkouts never share one.
tmp=${FUZZ_DIR:-$(dirname "$here")/build/fuzz}

# Prints the directory a target runs in, with the seeds copied into its corpus.
prepare() {
  mkdir -p "$1/corpus" "$1/findings"
  cp "$here"/corpus/* "$1/corpus"/
}

player_dir=$tmp/wave_player_fuzz
reader_dir=$tmp/wave_reader_fuzz
player=$("$here/build.sh" "$player_dir")
reader=$("$here/build_reader.sh" "$reader_dir")
prepare "$player_dir"
prepare "$reader_dir"

findings=""
echo "== player: $seconds seconds"
(cd "$player_dir/findings" &&
  "$player" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "$player_dir/corpus") || findings="$findings player"
# Inputs this small keep the reader at tens of thousands a second; the seeds
# cut at 4096 bytes are files that declare more data than they hold.
echo "== reader: $inputs inputs"
(cd "$reader_dir/findings" &&
  "$reader" -runs="$inputs" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "$reader_dir/corpus") || findings="$findings reader"

if [ -n "$findings" ]; then
  echo "fuzz: findings from:$findings (reproducers in $player_dir/findings, $reader_dir/findings)"
  exit 1
fi
echo "fuzz: no findings (player $seconds s, reader $inputs inputs)"
