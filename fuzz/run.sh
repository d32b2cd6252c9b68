#!/bin/sh
# Builds the fuzz target and runs it for a bounded time on a copy of the
# seed corpus; exits non-zero on any finding (crash, sanitizer report, leak).
# Usage: fuzz/run.sh [seconds]   (default 60)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
seconds=${1:-60}
out=${TMPDIR:-/tmp}/wave_player_fuzz
binary=$("$here/build.sh" "$out")
corpus="$out/corpus"
mkdir -p "$corpus" "$out/findings"
cp "$here"/corpus/* "$corpus"/
cd "$out/findings"
exec "$binary" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$corpus"
