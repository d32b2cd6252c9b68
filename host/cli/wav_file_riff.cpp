/*
 * Implements the same writer and reader on C stdio. The writer puts down a header for zero frames,
 * appends converted samples while counting frames, and in close overwrites the header with the
 * final sizes. The reader walks the chunks until it finds the samples, then decodes them to float
 * block by block. Both directions share one handle type, whose buffer is reused from call to call.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "wav_file.h"

// The header layout is libsndfile's, so that a render is the same file on
// either system: "fmt " (16 bytes), for float data "fact" and a "PAD " chunk
// where libsndfile's PEAK chunk stood, then "data".
namespace cli {
namespace {

constexpr uint16_t kPcm = 1, kIeeeFloat = 3, kExtensible = 0xFFFE;

// RIFF numbers go low byte first: 0x1234 is written as 34 12.
void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
// Unsigned bytes matter here: a signed char above 0x7F would spread its sign into the upper bits.
uint32_t get16(const unsigned char* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
uint32_t get32(const unsigned char* p) { return get16(p) | get16(p + 2) << 16; }

int32_t bytesPerSample(WavFormat format) {
  return format == WavFormat::Pcm16 ? 2 : format == WavFormat::Pcm24 ? 3 : 4;
}

// libsndfile's clipping conversion from float: rounded to 32 bits, of which
// 16-bit and 24-bit samples keep the top bytes.
int32_t toPcm32(float v) {
  // 0.5 becomes 0x40000000, of which a 16-bit sample keeps 0x4000. The upper bound rounds to
  // 2147483648 as a float, so 1.0 is clipped, while the next float below it still fits an int32_t.
  const float scaled = v * 2147483648.0f;
  if (scaled >= 2147483647.0f) return 0x7FFFFFFF;
  if (scaled <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(std::lrintf(scaled));
}

}  // namespace

struct WavHandle {
  std::FILE* file = nullptr;
  WavFormat format = WavFormat::Recording;
  int64_t frames = 0;
  int32_t rate = 0;
  // reading
  uint16_t tag = 0;
  int32_t bits = 0;
  int64_t data_start = 0;
  std::string buffer;
};

namespace {

// The length depends on the format and channel count alone, not on the frames, and close relies on
// that to overwrite it in place. PCM takes 44 bytes, stereo float 88.
std::string header(const WavHandle& h, int32_t rate, int32_t channels) {
  const bool pcm = h.format == WavFormat::Pcm16 || h.format == WavFormat::Pcm24;
  const uint32_t width = static_cast<uint32_t>(bytesPerSample(h.format));
  const uint32_t data_bytes = static_cast<uint32_t>(h.frames) * width * static_cast<uint32_t>(channels);
  std::string body;
  body += "fmt ";
  put32(body, 16);
  put16(body, pcm ? kPcm : kIeeeFloat);
  put16(body, static_cast<uint32_t>(channels));
  put32(body, static_cast<uint32_t>(rate));
  put32(body, static_cast<uint32_t>(rate) * width * static_cast<uint32_t>(channels));
  put16(body, width * static_cast<uint32_t>(channels));
  put16(body, width * 8);
  if (!pcm) {
    body += "fact";
    put32(body, 4);
    put32(body, static_cast<uint32_t>(h.frames));
    const uint32_t pad = 8 + 8 * static_cast<uint32_t>(channels);
    body += "PAD ";
    put32(body, pad);
    body.append(pad, '\0');
  }
  body += "data";
  put32(body, data_bytes);
  std::string out = "RIFF";
  // The RIFF size counts what follows its own field: with 100 bytes of PCM data it is 4 + 32 + 100
  // = 136.
  put32(out, static_cast<uint32_t>(4 + body.size()) + data_bytes);
  out += "WAVE";
  return out + body;
}

}  // namespace

WavWriter::WavWriter(const std::string& path, int32_t sample_rate, int32_t channels, WavFormat format)
    : m_path(path), m_channels(channels) {
  // Checked before fopen, which would empty an existing file.
  if (channels < 1 || sample_rate < 1)
    throw std::runtime_error(path + ": cannot write a WAV file with " + std::to_string(channels) +
                             " channels at " + std::to_string(sample_rate) + " Hz");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error(path + ": cannot write (" + std::strerror(errno) + ")");
  m_file = new WavHandle;
  m_file->file = f;
  m_file->format = format;
  m_file->rate = sample_rate;
  // The frame count is still 0; this header reserves the space, so the samples start at their
  // final offset.
  const std::string head = header(*m_file, sample_rate, channels);
  std::fwrite(head.data(), 1, head.size(), f);
}

WavWriter::~WavWriter() {
  if (m_file && m_file->file) std::fclose(m_file->file);
  delete m_file;
}

void WavWriter::write(const float* interleaved, int64_t frames) {
  const size_t count = static_cast<size_t>(frames) * static_cast<size_t>(m_channels);
  std::string& out = m_file->buffer;
  out.clear();
  for (size_t i = 0; i < count; ++i) {
    const float v = interleaved[i];
    switch (m_file->format) {
      case WavFormat::Pcm16: put16(out, static_cast<uint32_t>(toPcm32(v)) >> 16); break;
      case WavFormat::Pcm24: {
        const uint32_t s = static_cast<uint32_t>(toPcm32(v));
        // The top three bytes, lowest first: 0.5 gives 00 00 40.
        out += static_cast<char>(s >> 8);
        out += static_cast<char>(s >> 16);
        out += static_cast<char>(s >> 24);
        break;
      }
      default: {
        uint32_t bits;
        // The float's bits are stored unchanged, so values beyond full scale survive.
        std::memcpy(&bits, &v, 4);
        put32(out, bits);
      }
    }
  }
  if (std::fwrite(out.data(), 1, out.size(), m_file->file) != out.size())
    throw std::runtime_error(m_path + ": writing failed (" + std::strerror(errno) + ")");
  // Counted only after a complete write, since the final header's sizes come from here.
  m_file->frames += frames;
}

void WavWriter::close() {
  if (!m_file) return;
  std::FILE* f = m_file->file;
  const std::string head = header(*m_file, m_file->rate, m_channels);
  bool ok = std::fseek(f, 0, SEEK_SET) == 0 && std::fwrite(head.data(), 1, head.size(), f) == head.size();
  // fclose stands first so that it runs even after a failed header; it can also report buffered
  // data that could not be written.
  ok = (std::fclose(f) == 0) && ok;
  delete m_file;
  // Cleared before the throw, so the destructor does not touch the closed file.
  m_file = nullptr;
  if (!ok) throw std::runtime_error(m_path + ": finishing the file failed");
}

namespace {

// Opens a WAVE file and finds its format and data; the problem, when it is
// none, as the exception's text.
WavHandle* openWave(const std::string& path, int32_t* rate, int32_t* channels, int64_t* frames) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error(std::string("cannot open the file: ") + std::strerror(errno));
  // Closes the file and throws, so the code after a call of it can rely on the condition tested.
  auto fail = [&](const char* why) {
    std::fclose(f);
    throw std::runtime_error(why);
  };
  unsigned char riff[12];
  if (std::fread(riff, 1, 12, f) != 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
    fail("not a RIFF WAVE file");
  uint16_t tag = 0;
  int32_t bits = 0;
  bool have_format = false;
  for (;;) {
    // Each chunk opens with a four-letter name and its size. The loop ends at the data chunk, or
    // with an exception when the file runs out.
    unsigned char chunk[8];
    if (std::fread(chunk, 1, 8, f) != 8) fail("no data chunk");
    const uint32_t size = get32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      unsigned char fmt[40] = {};
      // At most 40 bytes are kept; the rest of a longer chunk is skipped below.
      if (size < 16 || std::fread(fmt, 1, size < 40 ? size : 40, f) != (size < 40 ? size : 40)) fail("a short format chunk");
      if (size > 40) std::fseek(f, static_cast<long>(size - 40), SEEK_CUR);
      tag = static_cast<uint16_t>(get16(fmt));
      // In the extensible form the real tag opens the sub-format field at byte 24, so the chunk
      // must have at least 26 bytes.
      if (tag == kExtensible && size >= 26) tag = static_cast<uint16_t>(get16(fmt + 24));
      *channels = static_cast<int32_t>(get16(fmt + 2));
      *rate = static_cast<int32_t>(get32(fmt + 4));
      bits = static_cast<int32_t>(get16(fmt + 14));
      have_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // The data's frame count needs the sample width and channels from the format chunk.
      if (!have_format) fail("data before the format chunk");
      const bool pcm = tag == kPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
      const bool flt = tag == kIeeeFloat && (bits == 32 || bits == 64);
      if (!(pcm || flt) || *channels < 1) fail("a WAVE sample format this reader does not know");
      auto* h = new WavHandle;
      h->file = f;
      h->tag = tag;
      h->bits = bits;
      h->data_start = std::ftell(f);
      std::fseek(f, 0, SEEK_END);
      const int64_t left = std::ftell(f) - h->data_start;
      // A size of all ones, or one beyond the file's end, is replaced by what is there: with 1000
      // bytes announced and 600 present, 16-bit stereo gives 150 frames.
      const int64_t bytes = (size == 0xFFFFFFFFu || size > left) ? left : size;
      *frames = bytes / (bits / 8 * *channels);
      // Back from the end of the file, so that the first read starts at frame 0.
      std::fseek(f, static_cast<long>(h->data_start), SEEK_SET);
      return h;
    } else {
      // Chunks are padded to even length: one of 5 bytes takes 6.
      std::fseek(f, static_cast<long>(size + (size & 1)), SEEK_CUR);
    }
  }
}

// Expects 24-bit PCM to be handled by the caller, since the default case reads four bytes.
float sampleAt(const unsigned char* p, uint16_t tag, int32_t bits) {
  if (tag == kIeeeFloat) {
    if (bits == 32) {
      float v;
      std::memcpy(&v, p, 4);
      return v;
    }
    double v;
    std::memcpy(&v, p, 8);
    return static_cast<float>(v);
  }
  switch (bits) {
    // 8-bit WAVE samples are unsigned around 128: 0 gives -1.0 and 192 gives 0.5.
    case 8: return (static_cast<int>(p[0]) - 128) / 128.0f;
    case 16: return static_cast<float>(static_cast<int16_t>(get16(p))) / 32768.0f;
    default: return static_cast<float>(static_cast<int32_t>(get32(p))) / 2147483648.0f;
  }
}

}  // namespace

WavReader::WavReader(const std::string& path) : m_path(path) {
  try {
    // When openWave throws it has closed its file already, and m_file is still null.
    m_file = openWave(path, &m_rate, &m_channels, &m_frames);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(path + ": cannot read as a sound file (" + e.what() + ")");
  }
}

WavReader::~WavReader() {
  if (m_file) std::fclose(m_file->file);
  delete m_file;
}

void WavReader::seek(int64_t frame) {
  // In 24-bit stereo a frame is 6 bytes, so frame 10 lies 60 bytes past the start of the data.
  const int64_t width = m_file->bits / 8 * m_channels;
  if (frame < 0 || frame > m_frames ||
      std::fseek(m_file->file, static_cast<long>(m_file->data_start + frame * width), SEEK_SET) != 0)
    throw std::runtime_error(m_path + ": cannot seek to frame " + std::to_string(frame));
}

int64_t WavReader::read(float* interleaved, int64_t frames) {
  const size_t width = static_cast<size_t>(m_file->bits / 8);
  const size_t frame_bytes = width * static_cast<size_t>(m_channels);
  std::string& raw = m_file->buffer;
  raw.resize(static_cast<size_t>(frames) * frame_bytes);
  // Counting in whole frames leaves a partial one at the end out of the result.
  const size_t got = std::fread(raw.data(), frame_bytes, static_cast<size_t>(frames), m_file->file);
  // A 24-bit sample is read as the top three bytes of a 32-bit word.
  const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
  for (size_t i = 0; i < got * static_cast<size_t>(m_channels); ++i) {
    const unsigned char* at = p + i * width;
    if (m_file->tag == kPcm && width == 3) {
      // Placing the bytes at the top puts the sample's sign in bit 31: FF FF FF becomes -256, one
      // 24-bit step below zero.
      const int32_t v = static_cast<int32_t>(uint32_t{at[0]} << 8 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 24);
      interleaved[i] = static_cast<float>(v) / 2147483648.0f;
    } else {
      interleaved[i] = sampleAt(at, m_file->tag, m_file->bits);
    }
  }
  return static_cast<int64_t>(got);
}

}  // namespace cli
