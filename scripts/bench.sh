#!/usr/bin/env bash
# Builds the linux32 target and prints every benchmark beside its floor
# (memcpy, libsndfile, or the routines called directly), measured in the same
# run; then the Windows build's timings under Wine, each beside memcpy in the
# same process, with both targets' ratios side by side; then plughost's peak
# memory on a small and a large patch.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$ROOT"
mkdir -p build/bench-results
bash scripts/install-deps.sh
configure_and_build linux32
results=()
for exe in build/linux32/bench/*_bench; do
  [ -x "$exe" ] || continue
  out="build/bench-results/$(basename "$exe").json"
  step "running $(basename "$exe")"
  "$exe" --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json \
    --benchmark_min_time=0.2 >/dev/null
  results+=("$out")
done
configure_and_build win32
win_results=()
start_wine
trap stop_wine EXIT
for exe in build/win32/bench/*_timing.exe; do
  [ -f "$exe" ] || continue
  out="build/bench-results/win32-$(basename "$exe" .exe).json"
  step "running $(basename "$exe") under Wine"
  wine "$exe" >"$out"
  win_results+=("$out")
done
stop_wine
trap - EXIT
step "results (ratio = time / floor)"
python3 scripts/bench_table.py "${results[@]}" --win32 "${win_results[@]}" |
  tee build/bench-results/table.txt
bash scripts/bench_memory.sh
