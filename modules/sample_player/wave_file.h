// WaveFile: streams 16-bit and 24-bit integer PCM frames, mono or stereo,
// out of one RIFF/WAVE file, converting them to floats on the fly.
//
// The file stays open; each run takes only the frames asked for out of the
// data chunk, with one read at the position SeekFrame set. Open on the audio
// or the main thread; SeekFrame and ReadFrames on the audio thread, in runs
// of at most kMaxReadFrames.
#pragma once

#include <cstdint>

#include "platform/file_io.h"

enum WaveOpenResult : int32_t {
  WAV_OK = 0,                  // format and data chunks found, the format is supported
  WAV_CANNOT_OPEN = 1,         // the file does not open
  WAV_NOT_RIFF_WAVE = 2,       // the first 12 bytes are not a RIFF header of form "WAVE"
  WAV_UNSUPPORTED_FORMAT = 3,  // tag, sub-format, channels, width, alignment or rate refused
  WAV_MISSING_CHUNK = 4,       // no format or no data chunk, or data before format
  WAV_READ_ERROR = 5,          // a read failed during the chunk scan
};

class WaveFile {
 public:
  // The run the sample window asks for; larger runs work too.
  static constexpr int32_t kMaxReadFrames = 1024;
  // Full scale of each width. Not 1/32768 and 1/8388608: the extreme samples
  // convert slightly beyond +-1.0, the level the player has always had.
  static constexpr float kScale16 = 1.0f / 32766.0f;    // bit pattern 0x38000200
  static constexpr float kScale24 = 1.0f / 8388606.0f;  // bit pattern 0x34000002

  WaveFile();
  virtual ~WaveFile();
  WaveFile(const WaveFile&) = delete;
  WaveFile& operator=(const WaveFile&) = delete;

  // Once, right after construction. The file stays open (even after a
  // failure other than WAV_CANNOT_OPEN) until destruction. A file that opens
  // gets its staging buffer for runs of kMaxReadFrames here, so that runs up
  // to that size allocate nothing.
  WaveOpenResult Open(const char* path);

  // Frames the data chunk declares; 0 unless Open returned WAV_OK.
  int32_t FrameCount() const;
  int32_t SampleRate() const;   // frames per second
  int32_t LoopStart() const;    // first sampler loop, in frames; 0 when none
  int32_t LoopEnd() const;      // likewise

  // Sets the file position to the given frame of the data chunk.
  void SeekFrame(int32_t frame);

  // Converts up to n frames from the current position into left[0..n) and
  // right[0..n) (mono: the same value in both) and returns how many complete
  // frames lie inside the data chunk; 0 on any failure. Never writes more
  // than n entries. The position moves past the bytes read.
  int32_t ReadFrames(float* left, float* right, int32_t n);

  // ReadFrames as first built, for tests: a seek, a read and a query of the
  // position, and one sample converted at a time. Same results, same
  // position afterwards.
  int32_t ReadFramesPerSample(float* left, float* right, int32_t n);

 private:
  // Turns frames of raw little-endian samples into floats.
  using Converter = void (*)(const uint8_t* bytes, int32_t frames, uint16_t channels,
                             float* left, float* right);

  uint32_t stageRun(int32_t n);
  int32_t framesInData(int64_t offset, uint32_t got) const;
  WaveOpenResult scanChunks();
  WaveOpenResult readFormatChunk(uint32_t size);
  WaveOpenResult readSamplerChunk(uint32_t size);
  WaveOpenResult readDataChunk(uint32_t size);
  bool skip(int64_t bytes);

  platform::FileHandle m_file{};    // valid while m_file_open
  bool m_file_open = false;
  // Where the next ReadFrames begins: reads name their offset, so the
  // position is kept here, not in the file layer.
  int64_t m_position = 0;
  // Where the last run's read left the file, for the next run's read.
  platform::ReadAtCursor m_read_cursor;
  WaveOpenResult m_open_result = WAV_CANNOT_OPEN;

  // RIFF header, first 12 bytes of the file.
  uint32_t m_riff_id;               // "RIFF" (preset) as a little-endian word
  uint32_t m_riff_size = 0;         // bytes after this field; not used
  uint32_t m_form_type = 0;         // "WAVE" as a little-endian word

  // Format chunk: the first 40 bytes of its body in the extensible layout.
  // Bytes beyond the chunk's declared size read as zero.
  uint32_t m_fmt_id = 0;            // "fmt " once found
  uint32_t m_fmt_size = 0;          // body bytes, eg: 16, 18 or 40
  uint16_t m_format_tag = 0;        // 1 integer PCM, 0xFFFE extensible
  uint16_t m_channels = 0;          // 1 or 2
  uint32_t m_sample_rate = 0;       // frames per second, eg: 44100
  uint32_t m_bytes_per_second = 0;  // not used
  uint16_t m_block_align = 0;       // bytes per frame, eg: 4 for 16-bit stereo
  uint16_t m_bits_per_sample = 0;   // 16 or 24
  uint16_t m_extension_size = 0;    // not used
  uint16_t m_valid_bits = 0;        // extensible only; must equal m_bits_per_sample
  uint32_t m_channel_mask = 0;      // not used
  uint8_t m_sub_format[16] = {};    // extensible only; the integer PCM GUID

  // Sampler chunk: only the first loop record is used.
  uint32_t m_smpl_id = 0;           // "smpl" once found
  uint32_t m_smpl_size = 0;         // body bytes, eg: 60 for one loop
  uint32_t m_loop_count = 0;        // loop records the chunk declares
  int32_t m_loop_start = 0;         // frames, as stored
  int32_t m_loop_end = 0;           // frames, as stored

  // Data chunk.
  uint32_t m_data_id = 0;           // "data" once found
  uint32_t m_data_size = 0;         // bytes the chunk declares
  int64_t m_data_start = 0;         // file offset of the first audio byte
  int64_t m_data_end = 0;           // m_data_start + m_data_size

  uint8_t* m_staging = nullptr;     // raw bytes of the last read, owned
  uint32_t m_staging_size = 0;      // bytes; grows to the largest request, never shrinks
  Converter m_convert = nullptr;    // chosen by the format's sample width and the vector path
  Converter m_convert_per_sample = nullptr;  // the same, one sample at a time
};

// The sample converters behind ReadFrames, open to tests: the packed ones
// and the one-sample-at-a-time ones they must match bit for bit. Each reads
// exactly frames x channels x (2 or 3) bytes and writes left[0..frames) and
// right[0..frames).
namespace wave_samples {
void convert16(const uint8_t* bytes, int32_t frames, uint16_t channels, float* left, float* right);
void convert24(const uint8_t* bytes, int32_t frames, uint16_t channels, float* left, float* right);
void convert16PerSample(const uint8_t* bytes, int32_t frames, uint16_t channels, float* left,
                        float* right);
void convert24PerSample(const uint8_t* bytes, int32_t frames, uint16_t channels, float* left,
                        float* right);
// The packed ones on eight lanes; only where the processor has AVX2.
void convert16Avx2(const uint8_t* bytes, int32_t frames, uint16_t channels, float* left,
                   float* right);
void convert24Avx2(const uint8_t* bytes, int32_t frames, uint16_t channels, float* left,
                   float* right);
}  // namespace wave_samples
