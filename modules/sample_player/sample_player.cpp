#include "sample_player.h"

#include <cstring>
#include <new>

#include "pitch_table.h"

namespace sample_player {

Module::Module(HostCallback host, int32_t host_handle)
    : SEModule_base(host, host_handle, kMagic) {}

Module::~Module() {
  delete m_wave;
  delete[] m_window_left;
  delete[] m_window_right;
}

bool Module::getPinProperties(int32_t index, SEPinProperties* p) {
  // Only the fields the pin table shows are set: outputs have no default,
  // sample pins no list.
  switch (index) {
    case PIN_GATE: return describePin(p, &m_gate, DR_IN, DT_FSAMPLE, "Gate", "0");
    case PIN_REWIND: return describePin(p, &m_rewind, DR_IN, DT_FSAMPLE, "Rewind", "0");
    case PIN_WAVE_FILE:
      return describePin(p, &m_file_text, DR_IN, DT_STRING, "Wave File in", nullptr, "wav",
                         IO_FILE_PATH);
    case PIN_FILE_POS_IN: return describePin(p, &m_file_pos_in, DR_IN, DT_FSAMPLE, "File Pos", "0");
    case PIN_START_ADJ: return describePin(p, &m_start_adj, DR_IN, DT_FSAMPLE, "Start Adj", "0");
    case PIN_END_ADJ: return describePin(p, &m_end_adj, DR_IN, DT_FSAMPLE, "End Adj", "10");
    case PIN_PITCH: return describePin(p, &m_pitch, DR_IN, DT_FSAMPLE, "Pitch", "5");
    case PIN_DIRECTION:
      return describePin(p, &m_direction, DR_IN, DT_CHOICE, "Direction", "0", "Fwd,Rev");
    case PIN_REPEAT: return describePin(p, &m_repeat, DR_IN, DT_CHOICE, "Repeat", "1", "Off,On");
    case PIN_USE_FILE_LOOP:
      return describePin(p, &m_use_file_loop, DR_IN, DT_CHOICE, "Use File Loop", "0", "Off,On");
    case PIN_REWIND_MODE:
      return describePin(p, &m_rewind_mode, DR_IN, DT_CHOICE, "Rewind Mode", "0",
                         "Full,File Pos");
    case PIN_GATE_MODE:
      return describePin(p, &m_gate_mode, DR_IN, DT_CHOICE, "Gate Mode", "0", "Off/On,Trigger");
    case PIN_OUTPUT_L: return describePin(p, &m_out_l, DR_OUT, DT_FSAMPLE, "Output L");
    case PIN_OUTPUT_R: return describePin(p, &m_out_r, DR_OUT, DT_FSAMPLE, "Output R");
    case PIN_FILE_POS_OUT: return describePin(p, &m_file_pos_out, DR_OUT, DT_FSAMPLE, "File Pos");
    case PIN_PLAY_LENGTH:
      return describePin(p, &m_play_length_out, DR_OUT, DT_FSAMPLE, "Play Length (ms)");
    default: return false;
  }
}

void Module::open() {
  setProcessFunction(processRoutine<&Module::ProcessPlayOnce>());
  SEModule_base::open();
  m_block_size = getBlockSize();
  m_host_rate = getSampleRate();

  if (!m_window_left) m_window_left = new (std::nothrow) float[kWindowFrames]();
  if (!m_window_right) m_window_right = new (std::nothrow) float[kWindowFrames]();

  m_pitch_table = pitchTable();
}

// The play routines read and write every sample pin; a host that holds
// fewer pins, or gives no buffer, gets no processing instead of a crash.
bool Module::buffersBound() const {
  return m_gate && m_rewind && m_file_pos_in && m_start_adj && m_end_adj && m_pitch && m_out_l &&
         m_out_r && m_file_pos_out && m_play_length_out && m_window_left && m_window_right;
}

// The resolved path of pin 2 into m_file_name; false when it does not fit.
// A host may cut a longer name to the capacity it is given, so a name that
// fills the field is asked for once more with room for one character more.
namespace {
size_t terminatedLength(const char* text, size_t capacity) {
  const void* end = std::memchr(text, '\0', capacity);
  return end ? static_cast<size_t>(static_cast<const char*>(end) - text) : capacity;
}
}  // namespace

bool Module::resolveFileName() {
  callHost(HOST_RESOLVE_FILENAME, PIN_WAVE_FILE, kFileNameCapacity, m_file_name);
  const size_t length = terminatedLength(m_file_name, kFileNameCapacity);
  bool fits = length < kFileNameCapacity - 1;
  if (length == kFileNameCapacity - 1) {
    char longer[kFileNameCapacity + 1];
    std::memcpy(longer, m_file_name, kFileNameCapacity);  // a host that does not answer keeps it
    callHost(HOST_RESOLVE_FILENAME, PIN_WAVE_FILE, kFileNameCapacity + 1, longer);
    fits = terminatedLength(longer, kFileNameCapacity + 1) == length &&
           std::memcmp(longer, m_file_name, length) == 0;
  }
  // The field is always read as a terminated path.
  m_file_name[kFileNameCapacity - 1] = '\0';
  return fits;
}

void Module::loadFile() {
  delete m_wave;
  m_wave = nullptr;

  const bool fits = resolveFileName();

  m_position = 0.0;
  m_window_start = m_window_end = 0;
  m_window_filled = false;
  m_playing = false;
  m_last_frame = 0.0f;
  m_file_pos_scale = 0.0f;
  m_frames = 0;
  m_readable_end = INT32_MAX;
  m_prev_pitch = 0.0f;  // the next played sample recomputes the increment

  m_wave = new (std::nothrow) WaveFile();
  // A name cut to fit would open another file than the one named.
  if (!m_wave || !fits || m_wave->Open(m_file_name) != WAV_OK) return;

  m_frames = m_wave->FrameCount();
  if (m_frames > 1) {
    m_last_frame = static_cast<float>(m_frames - 1);
    m_file_pos_scale = static_cast<float>(1.0 / m_last_frame);
  }
  const int32_t rate = m_wave->SampleRate();
  if (rate != m_file_rate) {
    // Play Length follows the new file at the current pitch.
    m_ms_per_frame = static_cast<float>(static_cast<double>(m_ms_per_frame) * m_file_rate / rate);
    m_file_rate = rate;
  }
  m_rate_ratio =
      m_host_rate != 0.0f ? static_cast<float>(static_cast<double>(m_file_rate) / m_host_rate)
                          : 1.0f;
  m_file_loop_start = static_cast<float>(m_wave->LoopStart());
  m_file_loop_end = static_cast<float>(m_wave->LoopEnd());
  if (m_file_loop_end <= 0.0f) m_file_loop_end = m_last_frame;
}

void Module::applyDirection() {
  if ((m_direction == DIRECTION_REV && m_increment > 0.0f) ||
      (m_direction == DIRECTION_FWD && m_increment < 0.0f))
    m_increment = -m_increment;
}

void Module::chooseProcessFunction() {
  int32_t highest = PS_CHANGED_ONCE;
  for (int32_t index = 0; index <= kLastInputPin; ++index) {
    if (const SEPin* input = getPin(index))
      if (input->getStatus() > highest) highest = input->getStatus();
  }
  if (highest < PS_STREAMING)
    setProcessFunction(processRoutine<&Module::ProcessIdleWatch>());
  else if (m_repeat == SWITCH_ON)
    setProcessFunction(processRoutine<&Module::ProcessPlayRepeat>());
  else
    setProcessFunction(processRoutine<&Module::ProcessPlayOnce>());

  for (int32_t index = PIN_OUTPUT_L; index <= PIN_PLAY_LENGTH; ++index) {
    if (SEPin* output = getPin(index)) output->transmitStatus(SampleClock(), PS_STREAMING);
  }
}

void Module::onPinStatusChange(SEPin* pin) {
  switch (pin->getIndex()) {
    case PIN_WAVE_FILE: loadFile(); break;
    case PIN_DIRECTION: applyDirection(); break;
    default: break;
  }
  chooseProcessFunction();
}

}  // namespace sample_player
