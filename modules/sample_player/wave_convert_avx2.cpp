// The packed converters on eight lanes, for processors with AVX2: the same
// exact integer-to-float conversion and the same one rounding of the product
// as the SSE2 and the per-sample converters, so the same bits. Every load
// lies inside the frames converted; the frames too few for a whole step are
// left to the SSE2 converters. Built with AVX2 (and no FMA), called only
// where the processor has it.
#include <immintrin.h>

#include "wave_file.h"

namespace wave_samples {
namespace {

inline __m256 scaled(__m256i samples, float scale) {
  return _mm256_mul_ps(_mm256_cvtepi32_ps(samples), _mm256_set1_ps(scale));
}

inline __m128i load128(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline __m256i load256(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

inline void storeBoth(__m256 values, float* left, float* right) {
  _mm256_storeu_ps(left, values);
  _mm256_storeu_ps(right, values);
}

// Each 32-bit lane k of a 128-bit half takes the 24-bit sample at bytes
// 3k..3k+2 into its top three bytes; an arithmetic shift by 8 then
// sign-extends it. In stereo the lanes come out left, left, right, right.
constexpr char kZero = static_cast<char>(0x80);
inline __m256i inOrder24() {
  const __m128i half = _mm_setr_epi8(kZero, 0, 1, 2, kZero, 3, 4, 5, kZero, 6, 7, 8, kZero, 9, 10,
                                     11);
  return _mm256_broadcastsi128_si256(half);
}
inline __m256i leftsThenRights24() {
  const __m128i half = _mm_setr_epi8(kZero, 0, 1, 2, kZero, 6, 7, 8, kZero, 3, 4, 5, kZero, 9, 10,
                                     11);
  return _mm256_broadcastsi128_si256(half);
}

// Bytes p[0..12) in the low half and p[12..24) in the high half, spread by
// the pattern and sign-extended. Reads p[0..28).
inline __m256i eightSamples24(const uint8_t* p, __m256i pattern) {
  const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(load128(p)), load128(p + 12), 1);
  return _mm256_srai_epi32(_mm256_shuffle_epi8(bytes, pattern), 8);
}

}  // namespace

void convert16Avx2(const uint8_t* bytes, int32_t frames, uint16_t channels, float* left,
                   float* right) {
  int32_t i = 0;
  if (channels == 1) {
    for (; i + 8 <= frames; i += 8) {  // 16 bytes, 8 frames
      storeBoth(scaled(_mm256_cvtepi16_epi32(load128(bytes + 2 * i)), WaveFile::kScale16),
                left + i, right + i);
    }
  } else {
    for (; i + 8 <= frames; i += 8) {  // 32 bytes, 8 frames; each 32-bit word is right:left
      const __m256i x = load256(bytes + 4 * i);
      _mm256_storeu_ps(left + i,
                       scaled(_mm256_srai_epi32(_mm256_slli_epi32(x, 16), 16), WaveFile::kScale16));
      _mm256_storeu_ps(right + i, scaled(_mm256_srai_epi32(x, 16), WaveFile::kScale16));
    }
  }
  convert16(bytes + channels * 2 * i, frames - i, channels, left + i, right + i);
}

void convert24Avx2(const uint8_t* bytes, int32_t frames, uint16_t channels, float* left,
                   float* right) {
  int32_t i = 0;
  if (channels == 1) {
    const __m256i pattern = inOrder24();
    for (; i + 10 <= frames; i += 8) {  // reads 4 bytes of the ninth and tenth frames
      storeBoth(scaled(eightSamples24(bytes + 3 * i, pattern), WaveFile::kScale24), left + i,
                right + i);
    }
  } else {
    const __m256i pattern = leftsThenRights24();
    for (; i + 9 <= frames; i += 8) {  // reads 4 bytes of the ninth frame
      // Frames i..i+3 and i+4..i+7, each half as left, left, right, right.
      const __m256i a = eightSamples24(bytes + 6 * i, pattern);
      const __m256i b = eightSamples24(bytes + 6 * i + 24, pattern);
      // 64-bit pieces: a's (L0 L1 | L2 L3) beside b's (L4 L5 | L6 L7), put in order.
      const __m256i lefts = _mm256_permute4x64_epi64(_mm256_unpacklo_epi64(a, b), 0xD8);
      const __m256i rights = _mm256_permute4x64_epi64(_mm256_unpackhi_epi64(a, b), 0xD8);
      _mm256_storeu_ps(left + i, scaled(lefts, WaveFile::kScale24));
      _mm256_storeu_ps(right + i, scaled(rights, WaveFile::kScale24));
    }
  }
  convert24(bytes + channels * 3 * i, frames - i, channels, left + i, right + i);
}

}  // namespace wave_samples
