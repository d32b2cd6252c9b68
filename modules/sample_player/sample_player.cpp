#include "sample_player.h"

#include <new>

#include "pitch_table.h"

namespace sample_player {

platform::FpStatePair g_fp_states{};

Module::Module(HostCallback host, int32_t host_handle)
    : SEModule_base(host, host_handle, kMagic) {}

Module::~Module() {
  delete m_wave;
  delete[] m_window_left;
  delete[] m_window_right;
  if (m_opened) releasePitchTable();
}

namespace {

void samplePin(SEPinProperties* p, float** variable, int32_t direction, const char* name,
               const char* default_value) {
  p->variable_ptr = variable;
  p->direction = direction;
  p->datatype = DT_FSAMPLE;
  p->name = name;
  if (default_value) p->default_value = default_value;  // outputs have none
}

void listPin(SEPinProperties* p, int16_t* variable, const char* name, const char* default_value,
             const char* items) {
  p->variable_ptr = variable;
  p->direction = DR_IN;
  p->datatype = DT_CHOICE;
  p->name = name;
  p->default_value = default_value;
  p->datatype_extra = items;
}

}  // namespace

bool Module::getPinProperties(int32_t index, SEPinProperties* p) {
  switch (index) {
    case PIN_GATE: samplePin(p, &m_gate, DR_IN, "Gate", "0"); return true;
    case PIN_REWIND: samplePin(p, &m_rewind, DR_IN, "Rewind", "0"); return true;
    case PIN_WAVE_FILE:
      p->variable_ptr = &m_file_text;
      p->direction = DR_IN;
      p->datatype = DT_STRING;
      p->name = "Wave File in";
      p->datatype_extra = "wav";
      p->flags = IO_FILE_PATH;
      return true;
    case PIN_FILE_POS_IN: samplePin(p, &m_file_pos_in, DR_IN, "File Pos", "0"); return true;
    case PIN_START_ADJ: samplePin(p, &m_start_adj, DR_IN, "Start Adj", "0"); return true;
    case PIN_END_ADJ: samplePin(p, &m_end_adj, DR_IN, "End Adj", "10"); return true;
    case PIN_PITCH: samplePin(p, &m_pitch, DR_IN, "Pitch", "5"); return true;
    case PIN_DIRECTION: listPin(p, &m_direction, "Direction", "0", "Fwd,Rev"); return true;
    case PIN_REPEAT: listPin(p, &m_repeat, "Repeat", "1", "Off,On"); return true;
    case PIN_USE_FILE_LOOP:
      listPin(p, &m_use_file_loop, "Use File Loop", "0", "Off,On");
      return true;
    case PIN_REWIND_MODE:
      listPin(p, &m_rewind_mode, "Rewind Mode", "0", "Full,File Pos");
      return true;
    case PIN_GATE_MODE: listPin(p, &m_gate_mode, "Gate Mode", "0", "Off/On,Trigger"); return true;
    case PIN_OUTPUT_L: samplePin(p, &m_out_l, DR_OUT, "Output L", nullptr); return true;
    case PIN_OUTPUT_R: samplePin(p, &m_out_r, DR_OUT, "Output R", nullptr); return true;
    case PIN_FILE_POS_OUT: samplePin(p, &m_file_pos_out, DR_OUT, "File Pos", nullptr); return true;
    case PIN_PLAY_LENGTH:
      samplePin(p, &m_play_length_out, DR_OUT, "Play Length (ms)", nullptr);
      return true;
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

  g_fp_states.recorded = platform::readFpState();
  g_fp_states.guarded = platform::withExceptionsMaskedTowardZero(g_fp_states.recorded);

  if (!m_opened) {
    m_opened = true;
    m_pitch_table = acquirePitchTable();
  }
}

// The play routines read and write every sample pin; a host that holds
// fewer pins, or gives no buffer, gets no processing instead of a crash.
bool Module::buffersBound() const {
  return m_gate && m_rewind && m_file_pos_in && m_start_adj && m_end_adj && m_pitch && m_out_l &&
         m_out_r && m_file_pos_out && m_play_length_out && m_window_left && m_window_right;
}

void Module::loadFile() {
  delete m_wave;
  m_wave = nullptr;

  callHost(HOST_RESOLVE_FILENAME, PIN_WAVE_FILE, kFileNameCapacity, m_file_name);
  // Whatever the host wrote, the name is read as a terminated path.
  m_file_name[kFileNameCapacity - 1] = '\0';

  m_position = 0.0;
  m_window_start = m_window_end = 0;
  m_window_filled = false;
  m_playing = false;
  m_last_frame = 0.0f;
  m_file_pos_scale = 0.0f;
  m_frames = 0;
  m_prev_pitch = 0.0f;  // the next played sample recomputes the increment

  m_wave = new (std::nothrow) WaveFile();
  if (!m_wave || m_wave->Open(m_file_name) != WAV_OK) return;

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
