#!/usr/bin/env bash
# Builds the linux32 target and prints every benchmark beside its floor
# (memcpy, libsndfile, or the routines called directly), measured in the same
# run; then the Windows build's timings under Wine, each beside memcpy in the
# same process, with both targets' ratios side by side; every figure beside
# its goal (scripts/bench_goals.json), marked where it falls short; then
# plughost's peak memory on a small and a large patch. Modules with an SSE2
# and an AVX2 path are measured once with each (MODULES_SIMD).
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$ROOT"
mkdir -p build/bench-results
bash scripts/install-deps.sh
configure_and_build linux32
rm -f build/bench-results/*.json
# The benchmarks of modules that choose between an SSE2 and an AVX2 path.
TWO_PATHS="contour_shaper sample_player wave_reader"
paths_of() {
  case " $TWO_PATHS " in *" $1 "*) echo "sse2 avx2" ;; *) echo "auto" ;; esac
}
# Where one run's results go: NAME.json, or NAME.PATH.json for a forced path.
result_file() {
  if [ "$2" = auto ]; then echo "build/bench-results/$1.json"; else echo "build/bench-results/$1.$2.json"; fi
}
results=()
for exe in build/linux32/bench/*_bench; do
  [ -x "$exe" ] || continue
  name="$(basename "$exe")"
  for path in $(paths_of "${name%_bench}"); do
    out="$(result_file "$name" "$path")"
    step "running $name ($path)"
    MODULES_SIMD="$path" "$exe" --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json \
      --benchmark_min_time=0.2 >/dev/null
    results+=("$out")
  done
done
configure_and_build win32
win_results=()
start_wine
trap stop_wine EXIT
for exe in build/win32/bench/*_timing.exe; do
  [ -f "$exe" ] || continue
  name="$(basename "$exe" .exe)"
  for path in $(paths_of "${name%_timing}"); do
    out="$(result_file "win32-$name" "$path")"
    step "running $name ($path) under Wine"
    MODULES_SIMD="$path" wine "$exe" >"$out"
    win_results+=("$out")
  done
done
stop_wine
trap - EXIT
step "results (ratio = time / floor)"
python3 scripts/bench_table.py "${results[@]}" --win32 "${win_results[@]}" --goals scripts/bench_goals.json |
  tee build/bench-results/table.txt
bash scripts/bench_memory.sh
