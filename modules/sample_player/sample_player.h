// QV_Spoolwright: streams one 16-bit or 24-bit PCM WAVE file from disk, with
// gate, rewind, a movable play position, pitch at 1 V per octave, forward or
// reverse play, start and end points and repeat (optionally between the
// file's own loop points).
//
// The class is split by job: sample_player.cpp (pins, open, file loading,
// routine choice), playback_engine.cpp (the per-sample routines),
// sample_window.cpp (interpolated frames through a 1024-frame window).
#pragma once

#include "se_sdk2/SEModule_base.h"
#include "wave_file.h"

namespace sample_player {

enum Pin : int32_t {
  PIN_GATE = 0,
  PIN_REWIND = 1,
  PIN_WAVE_FILE = 2,
  PIN_FILE_POS_IN = 3,
  PIN_START_ADJ = 4,
  PIN_END_ADJ = 5,
  PIN_PITCH = 6,
  PIN_DIRECTION = 7,
  PIN_REPEAT = 8,
  PIN_USE_FILE_LOOP = 9,
  PIN_REWIND_MODE = 10,
  PIN_GATE_MODE = 11,
  PIN_OUTPUT_L = 12,
  PIN_OUTPUT_R = 13,
  PIN_FILE_POS_OUT = 14,
  PIN_PLAY_LENGTH = 15,
  PIN_COUNT = 16,
};
constexpr int32_t kLastInputPin = PIN_GATE_MODE;

// Values of the list pins.
enum : int16_t { DIRECTION_FWD = 0, DIRECTION_REV = 1 };
enum : int16_t { SWITCH_OFF = 0, SWITCH_ON = 1 };
enum : int16_t { REWIND_FULL = 0, REWIND_FILE_POS = 1 };
enum : int16_t { GATE_OFF_ON = 0, GATE_TRIGGER = 1 };

constexpr uint32_t kMagic = 0x1674C085;
constexpr int32_t kFileNameCapacity = 300;  // characters, terminator included
constexpr int32_t kWindowFrames = 1024;     // frames per channel in the sample window
// Silent samples past the block size after which the outputs are announced
// settled and the module asks to sleep.
constexpr int32_t kSleepMargin = 1000;

class Module : public SEModule_base {
 public:
  Module(HostCallback host, int32_t host_handle);
  ~Module() override;

  void open() override;
  bool getPinProperties(int32_t index, SEPinProperties* properties) override;
  void onPinStatusChange(SEPin* pin) override;

  // Audio thread, after open (playback_engine.cpp).
  void ProcessPlayOnce(int32_t start, int32_t count);
  void ProcessPlayRepeat(int32_t start, int32_t count);
  void ProcessIdleWatch(int32_t start, int32_t count);

 private:
  void loadFile();
  bool resolveFileName();
  void applyDirection();
  void chooseProcessFunction();
  bool buffersBound() const;

  // The play routines' loop, and one sample of each (playback_engine.cpp).
  void playSamples(int32_t start, int32_t count, bool repeat);
  void playOnceSample(int32_t i);
  void playRepeatSample(int32_t i);

  // Per-sample steps shared by both play routines (playback_engine.cpp).
  void updatePoints(int32_t i);
  void updatePointsAndRewind(int32_t i);
  void updateGate(float gate);
  void evaluatePitch(float pitch);
  void silentSample(int32_t i);
  void writePositionOutputs(int32_t i);
  // What the idle watch needs before it asks to sleep (playback_engine.cpp).
  bool outputMovingInputStreams();
  void countHeldSamples(int32_t start, int32_t count);

  // Left and right value at position p (frames), through the window; the
  // common case, a window hit, is inline (the rest is sample_window.cpp).
  void FetchSample(double p, float* left, float* right) {
    if (m_window_start <= p && p < m_window_end) {
      const double r = p - m_window_start;
      const int32_t k = static_cast<int32_t>(r);  // 0 <= r < kWindowFrames - 1
      const double f = r - k;
      const double l0 = m_window_left[k], r0 = m_window_right[k];
      *left = static_cast<float>(l0 + (m_window_left[k + 1] - l0) * f);
      *right = static_cast<float>(r0 + (m_window_right[k + 1] - r0) * f);
      m_idle_count = 0;
      return;
    }
    fetchOutsideWindow(p, left, right);
  }
  // A stretch from sample i on whose inputs, the gate aside, stay constant
  // and whose samples all play from the window, with no rewind, wrap, pitch
  // change or de-click gain: the results of sample by sample, in one pass.
  // Returns the samples done, 0 when sample i is not such a sample
  // (play_stretch.cpp). *steady_end caches where the inputs next change or
  // the gate turns play off.
  struct PositionRange;
  int32_t playStretch(int32_t i, int32_t end, int32_t* steady_end, bool repeat);
  int32_t steadyInputsEnd(int32_t i, int32_t end) const;
  bool stretchRange(bool repeat, PositionRange* range) const;
  // Frames at positions p0 + j * increment, j in [0, n), all inside the
  // window, and the File Pos values after each advance (sample_window.cpp).
  void fetchRun(double p0, double increment, int32_t n, float* left, float* right,
                float* file_pos) const;

  void fetchOutsideWindow(double p, float* left, float* right);
  bool refillForward(int32_t h, double f, float* left, float* right);
  bool refillReverse(int32_t h, double f, float* left, float* right);
  void shortenFileAt(double p);

  // Pin variables: sample buffers (host owned) and list indexes.
  float* m_gate = nullptr;            // volts / 10; not 0 is on
  float* m_rewind = nullptr;          // a step away from exactly 0 rewinds
  const char* m_file_text = nullptr;  // host's text of "Wave File in"; never read
  float* m_file_pos_in = nullptr;     // 0..1 = first..last frame
  float* m_start_adj = nullptr;       // 0..1 = first..last frame
  float* m_end_adj = nullptr;         // 0..1 = first..last frame
  float* m_pitch = nullptr;           // 0.5 (5 V) plays as recorded
  float* m_out_l = nullptr;
  float* m_out_r = nullptr;
  float* m_file_pos_out = nullptr;    // 0..1 = first..last frame
  float* m_play_length_out = nullptr; // milliseconds / 10: reads in ms on the volt scale

  float m_start = 0.0f;               // start point, frames, >= 0
  float m_last_frame = 0.0f;          // m_frames - 1; 0 below two frames
  float m_end = 1.0f;                 // end point, frames, <= m_last_frame
  float m_play_length = 0.0f;         // value of Play Length
  float m_ms_per_frame = 0.0f;        // ms per file frame / 10 at the current pitch
  float m_prev_rewind = 0.0f;         // Rewind input at the previous sample
  double m_position = 0.0;            // play position, frames of the file
  int16_t m_rewind_mode = REWIND_FULL;
  int16_t m_direction = DIRECTION_FWD;
  float m_prev_gate = 0.0f;           // Gate input at the previous sample
  int16_t m_gate_mode = GATE_OFF_ON;
  bool m_playing = false;             // play flag driven by the gate
  float m_prev_file_pos = 0.0f;       // File Pos input last acted on
  int16_t m_use_file_loop = SWITCH_OFF;
  float m_file_loop_start = 0.0f;     // frames, from the file's sampler chunk
  float m_file_loop_end = 0.0f;       // frames; the last frame when the file has none
  float m_prev_pitch = 0.5f;          // Pitch input last evaluated
  float m_increment = 1.0f;           // frames per output sample; < 0 in reverse
  float m_rate_ratio = 1.0f;          // file rate / host rate
  float m_host_rate = 44100.0f;       // Hz, taken at open
  int32_t m_window_start = 0;         // first frame held in the window
  int32_t m_window_end = 0;           // positions below this interpolate from the window
  bool m_window_filled = false;       // a refill has succeeded since the last load
  float* m_window_left = nullptr;     // kWindowFrames, owned
  float* m_window_right = nullptr;    // kWindowFrames, owned
  int32_t m_frames = 0;               // frames of the loaded file
  int32_t m_readable_end = INT32_MAX; // frames from here on are known not to read
  WaveFile* m_wave = nullptr;         // reader of the loaded file, owned
  float m_file_pos_scale = 0.0f;      // 1 / m_last_frame
  int32_t m_idle_count = 0;           // consecutive silent output samples
  int32_t m_block_size = 0;           // taken at open
  int32_t m_file_rate = 0;            // Hz of the last file loaded successfully
  int16_t m_repeat = SWITCH_ON;
  char m_file_name[kFileNameCapacity] = {};  // resolved path, always terminated
  // The four outputs' values at the last idle-watch sample, the samples
  // they have held them, and the clock up to which that was counted.
  float m_held_values[4] = {};
  int32_t m_held_samples = 0;
  uint32_t m_held_until = 0;

  const float* m_pitch_table = nullptr;  // shared, set at open
};

}  // namespace sample_player
