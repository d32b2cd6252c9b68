#!/bin/sh
# Builds the WAVE reader fuzz target (32-bit, libFuzzer, ASan + UBSan): the
# reader alone over the file layer in memory (memory_file_io.cpp).
#
# Speed is the point of this target, so it is built at -O2, only the reader
# carries coverage, and without comparison tracing: per-sample comparisons
# in the converters' loops would cost more than all the rest. The chunk ids
# it would help to find are in every seed.
# Usage: fuzz/build_reader.sh [output directory]   (default: $TMPDIR/wave_reader_fuzz)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${1:-${TMPDIR:-/tmp}/wave_reader_fuzz}
mkdir -p "$out"

build() {
  clang++ -std=c++17 -m32 -msse2 -mfpmath=sse -O2 -g -fno-omit-frame-pointer \
    -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all \
    -fno-exceptions -I"$root/platform/include" -I"$root/modules/sample_player" \
    -I"$root/fixtures/include" "$@"
}
build -fsanitize=fuzzer-no-link -fno-sanitize-coverage=trace-cmp \
  -c "$root/modules/sample_player/wave_file.cpp" -o "$out/wave_file.o"
build -fsanitize=fuzzer-no-link -fno-sanitize-coverage=trace-cmp -mavx2 -mno-fma \
  -c "$root/modules/sample_player/wave_convert_avx2.cpp" -o "$out/wave_convert_avx2.o"
build -c "$root/platform/src/simd_choice.cpp" -o "$out/simd_choice.o"
build -c "$here/memory_file_io.cpp" -o "$out/memory_file_io.o"
build -c "$here/wave_reader_fuzz.cpp" -o "$out/wave_reader_fuzz.o"
build -fsanitize=fuzzer "$out/wave_reader_fuzz.o" "$out/memory_file_io.o" "$out/wave_file.o" \
  "$out/wave_convert_avx2.o" "$out/simd_choice.o" \
  -o "$out/wave_reader_fuzz"
echo "$out/wave_reader_fuzz"
