// Builds WAVE files chunk by chunk for the reader's tests: any chunk order,
// odd sizes with or without pad bytes, declared sizes that differ from what
// the file holds, short and extensible format chunks, sampler chunks, raw
// bytes anywhere, and truncation.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace wav_fixture {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagAdpcm = 2;
constexpr uint16_t kTagExtensible = 0xFFFE;

using Guid = std::array<uint8_t, 16>;
// {00000001-0000-0010-8000-00AA00389B71} and the float one, as stored.
constexpr Guid kPcmGuid = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                           0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr Guid kFloatGuid = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                             0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Fields of a format chunk; zeros in block_align, bytes_per_second and
// valid_bits mean "the consistent value".
struct Format {
  uint16_t tag = kTagPcm;
  uint16_t channels = 2;
  uint32_t sample_rate = 44100;
  uint16_t bits = 16;
  uint16_t block_align = 0;
  uint32_t bytes_per_second = 0;
  uint16_t valid_bits = 0;     // extensible layout only
  uint32_t channel_mask = 0;   // extensible layout only
  Guid sub_format = kPcmGuid;  // extensible layout only
};

struct Loop {
  uint32_t identifier = 0;
  uint32_t type = 0;
  int32_t start = 0;  // frames
  int32_t end = 0;    // frames
};

// Little-endian encoders.
void put16(Bytes& out, uint16_t value);
void put32(Bytes& out, uint32_t value);
Bytes fourcc(const char* id);  // exactly 4 characters

// Samples as the file stores them: 2 or 3 bytes each, interleaved.
Bytes pcm16(const std::vector<int32_t>& samples);
Bytes pcm24(const std::vector<int32_t>& samples);

// The body of a format chunk: its first body_size bytes in the extensible
// layout (16, 18 and 40 are the usual sizes; larger ones are zero-filled).
Bytes formatBody(const Format& format, uint32_t body_size);

// The body of a sampler chunk: nine words (declared_loops as the loop count),
// then the loop records.
Bytes samplerBody(uint32_t declared_loops, const std::vector<Loop>& loops);

class WavBuilder {
 public:
  // A chunk: its header declares declared_size (default: the body's size);
  // a pad byte follows an odd body unless pad is false.
  WavBuilder& chunk(const char* id, const Bytes& body);
  WavBuilder& chunkDeclaring(const char* id, uint32_t declared_size, const Bytes& body,
                             bool pad = true);
  WavBuilder& raw(const Bytes& bytes);

  WavBuilder& format(const Format& format, uint32_t body_size = 16);
  WavBuilder& extensible(Format format);  // 40-byte chunk, tag 0xFFFE
  WavBuilder& data(const Bytes& audio);
  WavBuilder& sampler(const std::vector<Loop>& loops);
  WavBuilder& sampler(uint32_t declared_loops, const std::vector<Loop>& loops);

  // RIFF size 0 = the consistent value.
  WavBuilder& riffHeader(const char* id, const char* form, uint32_t riff_size = 0);

  // The whole file: the 12-byte RIFF header, then the chunks in order.
  Bytes bytes() const;
  Bytes truncated(size_t length) const;  // the first length bytes

 private:
  Bytes m_body;                  // everything after the form type
  std::string m_riff_id = "RIFF";
  std::string m_form = "WAVE";
  uint32_t m_riff_size = 0;
};

// A folder of its own under the system's temporary folder, removed with
// everything in it on destruction.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Writes a file of that name and returns its path.
  std::string write(const std::string& name, const Bytes& bytes) const;
  std::string path(const std::string& name) const;

 private:
  std::string m_folder;
};

}  // namespace wav_fixture
