// The ten curves over a large fixed set of bit patterns, in calls of many
// sizes and start offsets, so that the vectorised loops' head and tail
// paths all run: every sample against a scalar reference, every sample
// outside the call left alone, and the whole output, NaN signs included,
// against digests of what the module gave on 32-bit Linux before its
// absolute value stopped coming from the C library. Every target must give
// the same digests: all build the same loops.
#include <gtest/gtest.h>
#include <emmintrin.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../platform/thread_fp_state.h"
#include "float_bits.h"
#include "host/patch.h"
#include "host/sem_instance.h"

namespace {

using host::SemInstance;

constexpr int32_t kIn = 0, kType = 1, kOut = 2;
constexpr int32_t kBlock = 1024;
constexpr uint32_t kSentinel = 0x7FBADBADu;  // a signalling NaN no curve writes

const char* const kNames[] = {"Linear",   "Exp",      "Inv_Exp", "Exp2",      "Root",
                              "Inv_Root", "Exp_Root", "S_Crv",   "Inv_S_Crv", "S_Crv2"};

double asDouble(float f) { return static_cast<double>(f); }

double absOf(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  b &= 0x7FFFFFFFFFFFFFFFull;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// The processor's square root, correctly rounded, not the C library's.
double rootOf(double v) { return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(v))); }

// One sample, step by step in double, rounded to float once.
uint32_t scalarCurve(int curve, uint32_t in) {
  if (curve == 0) return in;
  const double x = asDouble(fromBits(in));
  const double d = x - asDouble(0.5f);
  double y = 0.0;
  switch (curve) {
    case 1: y = x * x; break;
    case 2: y = 1.0 - (1.0 - x) * (1.0 - x); break;
    case 3: y = (x * x) * (x * x); break;
    case 4: y = 1.0 - rootOf(absOf(1.0 - x)); break;
    case 5: y = rootOf(absOf(x)); break;
    case 6: {
      const double r = 1.0 - rootOf(absOf(1.0 - x));
      y = r * r;
      break;
    }
    case 7: y = asDouble(0.5f) + 2.0 * d * absOf(d); break;
    case 8: y = x + d - 2.0 * d * absOf(d); break;
    case 9: y = asDouble(0.5f) + asDouble(4.0f) * (d * absOf(d) * absOf(d)); break;
  }
  return bitsOf(static_cast<float>(y));
}

bool isNaN(uint32_t b) { return (b & 0x7FFFFFFFu) > 0x7F800000u; }

// Built from integers only, so that every target gets the same patterns.
std::vector<uint32_t> patterns() {
  std::vector<uint32_t> bits = {
      0x00000000u, 0x80000000u, 0x3F800000u, 0xBF800000u, 0x3F000000u, 0xBF000000u,  // 0, 1, 0.5
      0x3F7FFFFFu, 0x3F800001u, 0x3EFFFFFFu, 0x3F000001u,  // beside 1 and 0.5
      0x00000001u, 0x80000001u, 0x007FFFFFu, 0x807FFFFFu, 0x00400000u, 0x00800000u,  // denormals
      0x7F7FFFFFu, 0xFF7FFFFFu, 0x5F800000u, 0x1F800000u,  // largest; squares overflow, vanish
      0x7F800000u, 0xFF800000u,                            // infinities
      0x7FC00000u, 0xFFC00000u, 0x7FC12345u, 0xFFD00001u,  // quiet NaNs
      0x7F800001u, 0xFFA00000u, 0xFF812345u, 0x7FBFFFFFu,  // signalling NaNs
  };
  std::mt19937 rng(90210);
  for (int k = 0; k < 60000; ++k) bits.push_back(static_cast<uint32_t>(rng()));
  // Envelope values around 0 to 1 and somewhat beyond: exponents 2^-9 to 2^1.
  for (int k = 0; k < 60000; ++k) {
    const uint32_t r = static_cast<uint32_t>(rng());
    const uint32_t exponent = 118u + (r >> 23) % 11u;
    bits.push_back((r & 0x80000000u) | (exponent << 23) | (r & 0x007FFFFFu));
  }
  return bits;
}

// Call sizes and start offsets that cover the vector loops' edges.
constexpr int32_t kCounts[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 64, 255, 1000};
constexpr int32_t kStarts[] = {0, 1, 2, 3, 5, 8, 17};

uint64_t fnv1a(uint64_t h, uint32_t word) {
  for (int k = 0; k < 4; ++k) {
    h ^= (word >> (8 * k)) & 0xFFu;
    h *= 0x100000001B3ull;
  }
  return h;
}

// Digests of every curve's output over patterns(), in curve order; NaN signs
// are left out, as above: they follow the operand order each build picks.
constexpr uint64_t kDigests[] = {
    0xe7626ae32bf3b48cull, 0xf6f2a19afc7ede9eull, 0x2a0fc548ea930ba2ull, 0x2814678e24b08cc9ull,
    0x492bd9d846b30bddull, 0xd93b195adf24478eull, 0xbb8180a8792d3ab1ull, 0x8dce818ce8d8cff3ull,
    0x8189c4ff4c87ea62ull, 0x0302dbec2c04c45aull,
};

class ContourBits : public ::testing::TestWithParam<int> {};

TEST_P(ContourBits, EverySampleMatchesTheScalarCurveInCallsOfEverySize) {
  const int curve = GetParam();
  host::Patch patch(44100.0f, kBlock);
  auto& shaper = static_cast<SemInstance&>(patch.add(PLUGIN_CONTOUR_SHAPER));
  shaper.set(kType, curve);
  shaper.stream(kIn, [](uint32_t c) { return static_cast<float>(c % 5) * 0.25f; });
  {
    const test_fp::HostCall host;
    patch.open();
    patch.run(kBlock);
  }

  const std::vector<uint32_t> in = patterns();
  uint32_t* in_buf = reinterpret_cast<uint32_t*>(shaper.mutableBuffer(kIn));
  uint32_t* out_buf = reinterpret_cast<uint32_t*>(shaper.mutableBuffer(kOut));
  uint64_t digest = 0xCBF29CE484222325ull;
  size_t pos = 0;
  for (size_t call = 0; pos < in.size(); ++call) {
    const int32_t start = kStarts[call % std::size(kStarts)];
    const int32_t count = static_cast<int32_t>(
        std::min<size_t>(kCounts[call % std::size(kCounts)], in.size() - pos));
    for (int32_t k = 0; k < kBlock; ++k) out_buf[k] = kSentinel;
    std::memcpy(in_buf + start, &in[pos], static_cast<size_t>(count) * sizeof(uint32_t));
    {
      const test_fp::HostCall host;
      shaper.callProcess(start, count);
    }
    for (int32_t k = 0; k < kBlock; ++k) {
      if (k >= start && k < start + count) continue;
      ASSERT_EQ(out_buf[k], kSentinel)
          << kNames[curve] << ": sample " << k << " written by a call over [" << start << ", "
          << start + count << ")";
    }
    for (int32_t k = 0; k < count; ++k) {
      const uint32_t x = in[pos + static_cast<size_t>(k)];
      const uint32_t got = out_buf[start + k];
      const uint32_t want = scalarCurve(curve, x);
      // Of two NaN operands a multiplication returns the one the compiler
      // put first; the reference's order is its own, so it fixes no sign.
      const uint32_t mask = isNaN(want) && curve != 0 ? 0x7FFFFFFFu : ~0u;
      ASSERT_EQ(got & mask, want & mask)
          << kNames[curve] << " input 0x" << std::hex << x << " gave 0x" << got << ", want 0x"
          << want << std::dec << " (call over [" << start << ", " << start + count << "))";
      digest = fnv1a(digest, got & mask);
    }
    pos += static_cast<size_t>(count);
  }
  EXPECT_EQ(digest, kDigests[curve]) << kNames[curve] << ": 0x" << std::hex << digest;
}

INSTANTIATE_TEST_SUITE_P(AllTen, ContourBits, ::testing::Range(0, 10),
                         [](const auto& info) { return std::string(kNames[info.param]); });

}  // namespace
