#include "song_locator.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/x86_convert.h"

namespace song_locator {
namespace {

// Shared by every instance in the process and rewritten by every open, so all
// instances follow the sample rate of the one opened last.
double g_fraction_factor = 0.0;  // beats per sample, per BPM and per unit of the denominator
double g_time_scale = 0.0;       // buffer units per sample: 1 V per second

// The wrap of the fraction sum at 1.0. As a branch, taken about once a beat,
// it keeps the compare off the chain from one sample to the next; the
// subtraction of 0 or 1 is the per-sample form it must match bit for bit.
enum Wrap { kBranchWrap, kSubtractWrap };

// The fraction sum's next value: a running sum, one rounding per sample, so
// it stays sequential.
template <Wrap kWrap>
inline double advanceFraction(double a, double step) {
  a += step;
  if constexpr (kWrap == kBranchWrap) {
    if (__builtin_expect(a >= 1.0, 0)) a -= 1.0;
  } else {
    a -= a >= 1.0 ? 1.0 : 0.0;
  }
  return a;
}

inline float fractionSample(double a) { return static_cast<float>(0.1 * a); }

// From the index rather than by accumulation: no chain from sample to
// sample, and exact, the step being 0 or 1.
inline float timeSample(double t, int32_t k, double step, double scale) {
  return static_cast<float>((t + k * step) * scale);
}

// Writes count samples of the fraction ramp from a; returns the sum after them.
template <Wrap kWrap>
double fractionRamp(float* out, int32_t count, double a, double step) {
  for (int32_t k = 0; k < count; ++k) {
    out[k] = fractionSample(a);
    a = advanceFraction<kWrap>(a, step);
  }
  return a;
}

}  // namespace

Module::Module(HostCallback host, int32_t host_handle)
    : SEModule_base(host, host_handle, kMagic) {}

bool Module::getPinProperties(int32_t index, SEPinProperties* p) {
  switch (index) {
    case PIN_BAR_START_OFFSET:
      return describePin(p, &m_bar_start_offset, DR_IN, DT_CHOICE, "Bar Start Offset",
                         "0", "-4=-4,-3,-2,-1,0,1,2,3,4");
    case PIN_PLAY_STATUS:
      return describePin(p, &m_play.buffer, DR_OUT, DT_FSAMPLE, "Play Status");
    case PIN_TEMPO:
      return describePin(p, &m_tempo.buffer, DR_OUT, DT_FSAMPLE, "Tempo/BPM");
    case PIN_BAR:
      return describePin(p, &m_bar.buffer, DR_OUT, DT_FSAMPLE, "BAR");
    case PIN_BEAT:
      return describePin(p, &m_beat.buffer, DR_OUT, DT_FSAMPLE, "BEAT");
    case PIN_BEAT_FRACTION:
      return describePin(p, &m_fraction_out, DR_OUT, DT_FSAMPLE, "Beat: Fraction");
    case PIN_TIME:
      return describePin(p, &m_time_out, DR_OUT, DT_FSAMPLE, "Time(s)");
    case PIN_BEAT_OUTPUT_MODE:
      return describePin(p, &m_beat_output_mode, DR_IN, DT_CHOICE, "Beat Output Mode",
                         "0", "Track,Bar");
    default:
      return false;
  }
}

void Module::open() {
  SEModule_base::open();
  m_block_size = getBlockSize();
  const double rate = getSampleRate();
  g_fraction_factor = 1.0 / (rate * 240.0);
  g_time_scale = 0.1 / rate;

  // Impossible last-seen values: the first process call with a time record
  // computes and announces every output. The outputs read 0 until then.
  m_tempo.value = m_play.value = m_bar.value = m_beat.value = 0.0f;
  m_last_play = -100.0f;
  m_last_tempo = -100.0;
  m_shifted_beat = -100.0;
  m_beat_position = m_beat_fraction = m_fraction_step = m_song_position = 0.0;
  m_time_step = 0.0f;
  m_last_whole_beat = -100;
  m_last_bar = -100;

  struct Binding {
    HeldOutput& output;
    int32_t index;
  };
  for (Binding b : {Binding{m_tempo, PIN_TEMPO}, Binding{m_play, PIN_PLAY_STATUS},
                    Binding{m_bar, PIN_BAR}, Binding{m_beat, PIN_BEAT}}) {
    b.output.countdown = m_block_size;
    b.output.pin = getPin(b.index);
    b.output.connected = b.output.pin && b.output.pin->isConnected();
  }

  setProcessFunction(processRoutine<&Module::ProcessTransport>());

  SEPin* time = getPin(PIN_TIME);
  m_time_connected = time && time->isConnected();
  if (m_time_connected) time->transmitStatus(SampleClock(), PS_STREAMING);
  SEPin* fraction = getPin(PIN_BEAT_FRACTION);
  m_fraction_connected = fraction && fraction->isConnected();
  if (m_fraction_connected) fraction->transmitStatus(SampleClock(), PS_STREAMING);
}

void Module::announce(HeldOutput& output) {
  output.countdown = m_block_size;
  if (output.pin) output.pin->transmitStatus(SampleClock(), PS_CHANGED_ONCE);
}

void Module::takeHostTime(const HostTimeInfo& info) {
  const double tempo = info.tempo == 0.0 ? 120.0 : info.tempo;
  const int32_t numerator = info.time_sig_numerator == 0 ? 4 : info.time_sig_numerator;
  const int32_t denominator = info.time_sig_denominator == 0 ? 4 : info.time_sig_denominator;
  m_song_position = info.sample_pos;

  if (m_tempo.connected && tempo != m_last_tempo) {
    m_last_tempo = tempo;
    m_tempo.value = static_cast<float>(tempo * 0.1);
    announce(m_tempo);
  }

  // The ramps need the play state even when "Play Status" is not connected.
  const float playing = (info.flags & HOST_TIME_PLAYING) != 0 ? 1.0f : 0.0f;
  if (playing != m_last_play) {
    m_last_play = m_play.value = playing;
    if (m_play.connected) announce(m_play);
  }
  const bool is_playing = m_last_play == 1.0f;
  m_fraction_step = is_playing ? tempo * denominator * g_fraction_factor : 0.0;
  m_time_step = is_playing ? 1.0f : 0.0f;

  m_beat_position = denominator * info.ppq_pos * 0.25;
  const double whole = std::floor(m_beat_position);
  m_beat_fraction = m_beat_position - whole;
  const int32_t whole_beat = platform::truncateToInt32(whole);
  if (whole_beat == m_last_whole_beat) return;

  // Bar and beat follow a new offset or mode at the next beat boundary.
  m_last_whole_beat = whole_beat;
  m_shifted_beat = whole_beat + static_cast<double>(m_bar_start_offset) * numerator;
  const int32_t bar = platform::truncateToInt32(std::floor(m_shifted_beat / numerator));
  if (m_beat.connected) {
    const double beat = m_beat_output_mode != BEAT_MODE_TRACK
                            ? m_shifted_beat - static_cast<double>(bar) * numerator
                            : m_shifted_beat;
    m_beat.value = static_cast<float>(beat * 0.1 + 0.1);
    announce(m_beat);
  }
  if (m_bar.connected && bar != m_last_bar) {
    m_last_bar = bar;
    m_bar.value = static_cast<float>(bar * 0.1 + 0.1);
    announce(m_bar);
  }
}

void Module::writeFraction(int32_t start, int32_t count) {
  if (!m_fraction_out) return;
  // Carried into a call for which the host has no time record.
  m_beat_fraction = fractionRamp<kBranchWrap>(m_fraction_out + start, count, m_beat_fraction,
                                               m_fraction_step);
}

void Module::writeTime(int32_t start, int32_t count) {
  if (!m_time_out) return;
  float* out = m_time_out + start;
  const double scale = g_time_scale;
  const double step = m_time_step;
  const double t = m_song_position;
  for (int32_t k = 0; k < count; ++k) out[k] = timeSample(t, k, step, scale);
  m_song_position = t + count * step;
}

// Both ramps in one pass: the time ramp's work fills the cycles the
// fraction sum waits on its previous sample.
void Module::writeRamps(int32_t start, int32_t count) {
  if (!m_fraction_out || !m_time_out) {
    writeFraction(start, count);
    writeTime(start, count);
    return;
  }
  float* fraction_out = m_fraction_out + start;
  float* time_out = m_time_out + start;
  const double fraction_step = m_fraction_step;
  const double scale = g_time_scale;
  const double time_step = m_time_step;
  const double t = m_song_position;
  double a = m_beat_fraction;
  int32_t k = 0;
#if defined(__SSE2__)
  // Two time samples at once, each lane the per-sample expression.
  const __m128d t2 = _mm_set1_pd(t), step2 = _mm_set1_pd(time_step), scale2 = _mm_set1_pd(scale);
  __m128d k2 = _mm_set_pd(1.0, 0.0);  // the indexes k and k + 1, exact as doubles
  for (; k + 2 <= count; k += 2) {
    const __m128d v = _mm_mul_pd(_mm_add_pd(t2, _mm_mul_pd(k2, step2)), scale2);
    _mm_storel_pi(reinterpret_cast<__m64*>(time_out + k), _mm_cvtpd_ps(v));
    k2 = _mm_add_pd(k2, _mm_set1_pd(2.0));
    fraction_out[k] = fractionSample(a);
    a = advanceFraction<kBranchWrap>(a, fraction_step);
    fraction_out[k + 1] = fractionSample(a);
    a = advanceFraction<kBranchWrap>(a, fraction_step);
  }
#endif
  for (; k < count; ++k) {
    fraction_out[k] = fractionSample(a);
    time_out[k] = timeSample(t, k, time_step, scale);
    a = advanceFraction<kBranchWrap>(a, fraction_step);
  }
  m_beat_fraction = a;
  m_song_position = t + count * time_step;
}

#if defined(SONG_LOCATOR_REFERENCE_RAMPS)
void Module::writeFractionReference(int32_t start, int32_t count) {
  if (!m_fraction_out) return;
  m_beat_fraction = fractionRamp<kSubtractWrap>(m_fraction_out + start, count, m_beat_fraction,
                                                m_fraction_step);
}
#endif

void Module::writeHeld(HeldOutput& output, int32_t start, int32_t count) {
  if (output.countdown < 0 || !output.buffer) return;
  output.countdown -= count;
  std::fill_n(output.buffer + start, count, output.value);
}

void Module::ProcessTransport(int32_t start, int32_t count) {
  // The record belongs to the host and is valid for this call only.
  const auto* info = reinterpret_cast<const HostTimeInfo*>(
      callHost(HOST_TIME_INFO, 0, HOST_TIME_INFO_REQUEST));
  if (info) takeHostTime(*info);
#if defined(SONG_LOCATOR_REFERENCE_RAMPS)
  if (m_fraction_connected) writeFractionReference(start, count);
  if (m_time_connected) writeTime(start, count);
#else
  if (m_fraction_connected && m_time_connected) {
    writeRamps(start, count);
  } else if (m_fraction_connected) {
    writeFraction(start, count);
  } else if (m_time_connected) {
    writeTime(start, count);
  }
#endif
  writeHeld(m_tempo, start, count);
  writeHeld(m_play, start, count);
  writeHeld(m_bar, start, count);
  writeHeld(m_beat, start, count);
}

}  // namespace song_locator
