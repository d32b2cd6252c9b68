// Interpolated frames through a window of kWindowFrames frames per channel.
//
// Positions inside [m_window_start, m_window_end) interpolate between entry
// k and k + 1; every other position inside the file refills the window with
// one seek and one read: ahead of the position when playing forward, behind
// it in reverse. A refill that continues where the window ends keeps the
// frame it already holds instead of reading it again. A refill that needs a
// frame a failed read has shown to be missing fails without reading again:
// reverse play through a stretch the file declares but does not hold would
// otherwise read once per sample.
#include <algorithm>
#include <cstdint>

#include "sample_player.h"

namespace sample_player {
namespace {

constexpr int32_t kRunPiece = 64;  // positions whose entries are found in one pass

float interpolate(const float* samples, int32_t k, double f) {
  return static_cast<float>(samples[k] + (static_cast<double>(samples[k + 1]) - samples[k]) * f);
}

// Entries k0 + j * step, j in [0, n), all at the same fraction.
template <int32_t kStep>
void interpolateStrided(const float* __restrict samples, int32_t k0, double f, int32_t n,
                        float* __restrict out) {
  for (int32_t j = 0; j < n; ++j) out[j] = interpolate(samples, k0 + j * kStep, f);
}

// Entries read as their bit patterns, in loops the compiler vectorises.
using EntryBits = uint32_t __attribute__((may_alias));

// An infinite, NaN or -0 entry, the only ones that do not interpolate to
// themselves at fraction 0, or whose neighbour makes them not do so.
uint32_t odd(uint32_t bits) {
  return static_cast<uint32_t>((bits & 0x7F800000u) == 0x7F800000u) |
         static_cast<uint32_t>(bits == 0x80000000u);
}

// At fraction 0: copies the entries, false (and the copy is to be
// replaced) when one of them or a neighbour is odd.
template <int32_t kStep>
bool copyStrided(const float* samples, int32_t k0, int32_t n, float* out) {
  const EntryBits* __restrict from = reinterpret_cast<const EntryBits*>(samples);
  EntryBits* __restrict to = reinterpret_cast<EntryBits*>(out);
  // The right-hand neighbour of the highest entry copied.
  uint32_t seen = odd(from[kStep > 0 ? k0 + n : k0 + 1]);
  for (int32_t j = 0; j < n; ++j) {
    const uint32_t entry = from[k0 + j * kStep];
    seen |= odd(entry);
    to[j] = entry;
  }
  return seen == 0;
}

template <int32_t kStep>
void fetchStrided(const float* samples, int32_t k0, double f, int32_t n, float* out) {
  if (f != 0.0 || !copyStrided<kStep>(samples, k0, n, out))
    interpolateStrided<kStep>(samples, k0, f, n, out);
}

}  // namespace

// Position p0 + j * increment is exact (the caller makes sure), and so is
// its distance from the window's first frame, which lies on the same grid
// and is no larger. With an increment of 1 or -1 every position therefore
// keeps the first one's fraction and the frames come in a row.
void Module::fetchRun(double p0, double increment, int32_t n, float* left, float* right,
                      float* file_pos) const {
  const double r0 = p0 - m_window_start;
  const int32_t k0 = static_cast<int32_t>(r0);
  const double f0 = r0 - k0;
  if (increment == 1.0) {
    fetchStrided<1>(m_window_left, k0, f0, n, left);
    fetchStrided<1>(m_window_right, k0, f0, n, right);
  } else if (increment == -1.0) {
    fetchStrided<-1>(m_window_left, k0, f0, n, left);
    fetchStrided<-1>(m_window_right, k0, f0, n, right);
  } else {
    // Entries and fractions a piece at a time, in a loop that vectorises.
    for (int32_t piece = 0; piece < n; piece += kRunPiece) {
      const int32_t count = std::min(kRunPiece, n - piece);
      int32_t k[kRunPiece];
      double f[kRunPiece];
      for (int32_t j = 0; j < count; ++j) {
        const double r = (p0 + (piece + j) * increment) - m_window_start;
        k[j] = static_cast<int32_t>(r);
        f[j] = r - k[j];
      }
      for (int32_t j = 0; j < count; ++j) {
        left[piece + j] = interpolate(m_window_left, k[j], f[j]);
        right[piece + j] = interpolate(m_window_right, k[j], f[j]);
      }
    }
  }
  const double scale = m_file_pos_scale;
  for (int32_t j = 0; j < n; ++j)
    file_pos[j] = static_cast<float>((p0 + (j + 1) * increment) * scale);
}

// Positions outside [m_window_start, m_window_end): silence outside the
// file, otherwise a refill.
void Module::fetchOutsideWindow(double p, float* left, float* right) {
  // Written as a range test so that NaN counts as outside too.
  if (!(p >= 0.0 && p < m_frames) || !m_wave) {
    *left = 0.0f;
    *right = 0.0f;
    if (m_idle_count < INT32_MAX) ++m_idle_count;
    return;
  }
  // 0 <= p < m_frames <= INT32_MAX: h fits.
  const int32_t h = static_cast<int32_t>(p);
  const double f = p - h;
  const bool filled = m_increment > 0.0f ? refillForward(h, f, left, right)
                                         : refillReverse(h, f, left, right);
  if (filled) {
    m_window_filled = true;
    m_idle_count = 0;
  } else {
    shortenFileAt(p);
    *left = 0.0f;
    *right = 0.0f;
  }
}

// The window's entries change only once a read has succeeded, so that a
// failed refill leaves the window as it was.
bool Module::refillForward(int32_t h, double f, float* left, float* right) {
  if (h == m_window_end && m_window_filled) {
    if (h + 1 >= m_readable_end) return false;
    // The entry holding frame h becomes entry 0: entry 1023 after a full
    // refill, a lower one after a short or a reverse refill.
    const int32_t held = m_window_end - m_window_start;
    const float held_left = m_window_left[held];
    const float held_right = m_window_right[held];
    m_wave->SeekFrame(h + 1);
    const int32_t u = m_wave->ReadFrames(m_window_left + 1, m_window_right + 1, kWindowFrames - 1);
    if (u <= 0) {
      m_readable_end = h + 1;
      return false;
    }
    m_window_left[0] = held_left;
    m_window_right[0] = held_right;
    m_window_start = h;
    m_window_end = h + u;
  } else {
    if (h >= m_readable_end) return false;
    m_wave->SeekFrame(h);
    const int32_t u = m_wave->ReadFrames(m_window_left, m_window_right, kWindowFrames);
    if (u <= 0) {
      m_readable_end = h;
      return false;
    }
    m_window_start = h;
    m_window_end = h + u - 1;  // the last frame read serves as a right-hand neighbour only
    if (u == 1) {
      // Frame h is the file's last: it is its own neighbour, not a stale entry.
      m_window_left[1] = m_window_left[0];
      m_window_right[1] = m_window_right[0];
    }
  }
  *left = interpolate(m_window_left, 0, f);
  *right = interpolate(m_window_right, 0, f);
  return true;
}

bool Module::refillReverse(int32_t h, double f, float* left, float* right) {
  if (h >= m_readable_end) return false;
  const bool continues = h == m_window_start - 1 && m_window_filled;
  // Stepping just below the window: the old first frame becomes the last
  // entry, the neighbour of frame h, and one frame less is read.
  const int32_t n = continues ? kWindowFrames - 1 : kWindowFrames;
  const float kept_left = m_window_left[0];
  const float kept_right = m_window_right[0];
  const int32_t s = h > kWindowFrames - 2 ? h - (kWindowFrames - 2) : 0;
  const int32_t k = h - s;  // entry of frame h: 1022 once h >= 1022
  m_wave->SeekFrame(s);
  const int32_t u = m_wave->ReadFrames(m_window_left, m_window_right, n);
  if (u <= 0) {
    m_readable_end = s;
    return false;
  }
  if (u <= k) {
    // Frame h did not come back: the file ends below it. The read has
    // overwritten part of the old window, which therefore holds nothing.
    m_window_start = m_window_end = 0;
    m_window_filled = false;
    m_readable_end = s + u;
    return false;
  }
  if (continues) {
    m_window_left[kWindowFrames - 1] = kept_left;
    m_window_right[kWindowFrames - 1] = kept_right;
  }
  const bool neighbour_read = k + 1 < u || (continues && k + 1 == kWindowFrames - 1);
  if (!neighbour_read) {
    // Frame h is the file's last: it is its own neighbour.
    m_window_left[k + 1] = m_window_left[k];
    m_window_right[k + 1] = m_window_right[k];
  }
  m_window_start = s;
  m_window_end = h + 1;
  *left = interpolate(m_window_left, k, f);
  *right = interpolate(m_window_right, k, f);
  return true;
}

// A read came back empty: the file is taken to end at the position.
void Module::shortenFileAt(double p) {
  m_frames = static_cast<int32_t>(p);
  // One frame or none left: no position scale rather than 1/0 or a negative one.
  m_file_pos_scale = m_frames > 1 ? static_cast<float>(1.0 / (m_frames - 1)) : 0.0f;
}

}  // namespace sample_player
