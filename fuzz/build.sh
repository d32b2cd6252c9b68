#!/bin/sh
# Builds the WAVE player fuzz target (32-bit, libFuzzer, ASan + UBSan): the
# module's sources, its framework and the host library's raw layer, alone.
# Usage: fuzz/build.sh [output directory]   (default: $TMPDIR/wave_player_fuzz)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${1:-${TMPDIR:-/tmp}/wave_player_fuzz}
mkdir -p "$out"

compile() {
  clang++ -std=c++17 -m32 -msse2 -mfpmath=sse -O1 -g -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined,float-cast-overflow -fno-sanitize-recover=all \
    -fno-exceptions \
    -DSE_SDK2_EDITION=2230 -DSE_SDK2_CHECKED=0 -DSE_SDK2_PROCESS_REF_WORDS=4 \
    -I"$root/plugin_interface/include" -I"$root/se_sdk2/include" -I"$root/platform/include" \
    -I"$root/host/include" -I"$root/modules/sample_player" "$@"
}
# The AVX2 converters alone are built for AVX2, as in the plug-in.
for avx2 in wave_convert_avx2 steady_scan_avx2; do
  compile -fsanitize=fuzzer-no-link -mavx2 -mno-fma -c "$root/modules/sample_player/$avx2.cpp" \
    -o "$out/$avx2.o"
done
compile \
  "$here/wave_player_fuzz.cpp" \
  "$out/wave_convert_avx2.o" "$out/steady_scan_avx2.o" \
  "$root/host/src/raw/first_interface_halves.cpp" \
  "$root/host/src/raw/raw_host.cpp" \
  "$root/host/src/raw/record.cpp" \
  "$root/modules/sample_player/wave_file.cpp" \
  "$root/modules/sample_player/sample_player.cpp" \
  "$root/modules/sample_player/playback_engine.cpp" \
  "$root/modules/sample_player/play_stretch.cpp" \
  "$root/modules/sample_player/sample_window.cpp" \
  "$root/modules/sample_player/pitch_table.cpp" \
  "$root/modules/sample_player/entry.cpp" \
  "$root/se_sdk2/src/contract_check.cpp" \
  "$root/se_sdk2/src/SEModule_base.cpp" \
  "$root/se_sdk2/src/SEPin.cpp" \
  "$root/platform/src/file_io_posix.cpp" \
  "$root/platform/src/fp_control.cpp" \
  "$root/platform/src/library_entry.cpp" \
  "$root/platform/src/simd_choice.cpp" \
  -o "$out/wave_player_fuzz"
echo "$out/wave_player_fuzz"
