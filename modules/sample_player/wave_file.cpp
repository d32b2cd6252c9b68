#include "wave_file.h"

#include <cstring>
#include <new>

#include "platform/simd_choice.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint32_t fourcc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

constexpr uint32_t kRiffId = fourcc('R', 'I', 'F', 'F');
constexpr uint32_t kWaveId = fourcc('W', 'A', 'V', 'E');
constexpr uint32_t kFormatId = fourcc('f', 'm', 't', ' ');
constexpr uint32_t kDataId = fourcc('d', 'a', 't', 'a');
constexpr uint32_t kSamplerId = fourcc('s', 'm', 'p', 'l');

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagExtensible = 0xFFFE;
// {00000001-0000-0010-8000-00AA00389B71} as stored in the file.
constexpr uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

constexpr uint32_t kChunkHeaderBytes = 8;
constexpr uint32_t kFormatBodyBytes = 40;    // the extensible layout
constexpr uint32_t kSamplerBodyBytes = 64;   // nine words, the first loop, 4 more bytes
constexpr uint32_t kFirstLoopOffset = 36;    // after the nine words
constexpr uint32_t kLoopRecordBytes = 24;
// Larger reads are refused rather than letting the byte count wrap.
constexpr uint64_t kMaxReadBytes = 0x7FFFFFFF;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

int32_t asSigned(uint32_t word) {
  int32_t value;
  std::memcpy(&value, &word, sizeof value);
  return value;
}

int32_t sample16(const uint8_t* p) {
  const int32_t raw = p[0] | p[1] << 8;
  return raw - ((raw & 0x8000) << 1);
}

int32_t sample24(const uint8_t* p) {
  const int32_t raw = p[0] | p[1] << 8 | p[2] << 16;
  return raw - ((raw & 0x800000) << 1);
}

// Bytes the chunk occupies after its header: RIFF pads odd bodies to even.
int64_t paddedSize(uint32_t size) { return static_cast<int64_t>(size) + (size & 1u); }

}  // namespace

namespace wave_samples {

void convert16PerSample(const uint8_t* bytes, int32_t frames, uint16_t channels, float* left,
                        float* right) {
  if (channels == 1) {
    for (int32_t i = 0; i < frames; ++i) {
      const float value = static_cast<float>(sample16(bytes + 2 * i)) * WaveFile::kScale16;
      left[i] = value;
      right[i] = value;
    }
  } else {
    for (int32_t i = 0; i < frames; ++i) {
      left[i] = static_cast<float>(sample16(bytes + 4 * i)) * WaveFile::kScale16;
      right[i] = static_cast<float>(sample16(bytes + 4 * i + 2)) * WaveFile::kScale16;
    }
  }
}

void convert24PerSample(const uint8_t* bytes, int32_t frames, uint16_t channels, float* left,
                        float* right) {
  if (channels == 1) {
    for (int32_t i = 0; i < frames; ++i) {
      const float value = static_cast<float>(sample24(bytes + 3 * i)) * WaveFile::kScale24;
      left[i] = value;
      right[i] = value;
    }
  } else {
    for (int32_t i = 0; i < frames; ++i) {
      left[i] = static_cast<float>(sample24(bytes + 6 * i)) * WaveFile::kScale24;
      right[i] = static_cast<float>(sample24(bytes + 6 * i + 3)) * WaveFile::kScale24;
    }
  }
}

#if defined(__SSE2__)
// Four lanes at a time, each the product the per-sample loop forms: the
// integer converts exactly and mulps rounds as mulss does. Every load lies
// inside the frames converted; the frames too few for a whole load are
// left to the per-sample loop.
namespace {

inline __m128 scaled(__m128i samples, float scale) {
  return _mm_mul_ps(_mm_cvtepi32_ps(samples), _mm_set1_ps(scale));
}

inline __m128i load64(const uint8_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

inline __m128i signExtend24(__m128 words) {
  return _mm_srai_epi32(_mm_slli_epi32(_mm_castps_si128(words), 8), 8);
}

// The eight 24-bit samples at p[0..24), sign-extended: the even-numbered
// ones in *even, the odd-numbered in *odd. Reads p[0..26).
inline void eightSamples24(const uint8_t* p, __m128i* even, __m128i* odd) {
  // Each 64-bit lane holds two samples from its first byte on.
  const __m128 a = _mm_castsi128_ps(_mm_unpacklo_epi64(load64(p), load64(p + 6)));
  const __m128 b = _mm_castsi128_ps(_mm_unpacklo_epi64(load64(p + 12), load64(p + 18)));
  const __m128 a_odd = _mm_castsi128_ps(_mm_srli_epi64(_mm_castps_si128(a), 24));
  const __m128 b_odd = _mm_castsi128_ps(_mm_srli_epi64(_mm_castps_si128(b), 24));
  *even = signExtend24(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
  *odd = signExtend24(_mm_shuffle_ps(a_odd, b_odd, _MM_SHUFFLE(2, 0, 2, 0)));
}

// Eight mono frames, the same in both channels.
inline void storeMono8(__m128 first, __m128 second, float* left, float* right) {
  _mm_storeu_ps(left, first);
  _mm_storeu_ps(left + 4, second);
  _mm_storeu_ps(right, first);
  _mm_storeu_ps(right + 4, second);
}

}  // namespace

void convert16(const uint8_t* bytes, int32_t frames, uint16_t channels, float* left,
               float* right) {
  int32_t i = 0;
  if (channels == 1) {
    for (; i + 8 <= frames; i += 8) {  // 16 bytes, 8 frames
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 2 * i));
      storeMono8(scaled(_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16), WaveFile::kScale16),
                 scaled(_mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16), WaveFile::kScale16),
                 left + i, right + i);
    }
    convert16PerSample(bytes + 2 * i, frames - i, channels, left + i, right + i);
  } else {
    // Each 32-bit word is right:left; left x 1 + right x 0 sign-extends left.
    const __m128i left_only = _mm_set1_epi32(1);
    for (; i + 8 <= frames; i += 8) {  // 32 bytes, 8 frames
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 4 * i));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 4 * i + 16));
      _mm_storeu_ps(left + i, scaled(_mm_madd_epi16(x, left_only), WaveFile::kScale16));
      _mm_storeu_ps(left + i + 4, scaled(_mm_madd_epi16(y, left_only), WaveFile::kScale16));
      _mm_storeu_ps(right + i, scaled(_mm_srai_epi32(x, 16), WaveFile::kScale16));
      _mm_storeu_ps(right + i + 4, scaled(_mm_srai_epi32(y, 16), WaveFile::kScale16));
    }
    convert16PerSample(bytes + 4 * i, frames - i, channels, left + i, right + i);
  }
}

void convert24(const uint8_t* bytes, int32_t frames, uint16_t channels, float* left,
               float* right) {
  int32_t i = 0;
  __m128i even, odd;
  if (channels == 1) {
    for (; i + 9 <= frames; i += 8) {  // reads two bytes of the ninth frame
      eightSamples24(bytes + 3 * i, &even, &odd);
      const __m128 e = scaled(even, WaveFile::kScale24);
      const __m128 o = scaled(odd, WaveFile::kScale24);
      storeMono8(_mm_unpacklo_ps(e, o), _mm_unpackhi_ps(e, o), left + i, right + i);
    }
    convert24PerSample(bytes + 3 * i, frames - i, channels, left + i, right + i);
  } else {
    for (; i + 5 <= frames; i += 4) {  // reads two bytes of the fifth frame
      eightSamples24(bytes + 6 * i, &even, &odd);
      _mm_storeu_ps(left + i, scaled(even, WaveFile::kScale24));
      _mm_storeu_ps(right + i, scaled(odd, WaveFile::kScale24));
    }
    convert24PerSample(bytes + 6 * i, frames - i, channels, left + i, right + i);
  }
}
#else
void convert16(const uint8_t* bytes, int32_t frames, uint16_t channels, float* left,
               float* right) {
  convert16PerSample(bytes, frames, channels, left, right);
}

void convert24(const uint8_t* bytes, int32_t frames, uint16_t channels, float* left,
               float* right) {
  convert24PerSample(bytes, frames, channels, left, right);
}
#endif

}  // namespace wave_samples

WaveFile::WaveFile() : m_riff_id(kRiffId) {}

WaveFile::~WaveFile() {
  if (m_file_open) platform::close(m_file);
  delete[] m_staging;
}

WaveOpenResult WaveFile::Open(const char* path) {
  if (m_file_open) return m_open_result;
  if (!platform::openForReading(path, &m_file)) {
    m_open_result = WAV_CANNOT_OPEN;
    return m_open_result;
  }
  m_file_open = true;

  uint8_t header[12] = {};
  uint32_t got = 0;
  if (platform::read(m_file, header, sizeof header, &got) && got == sizeof header) {
    m_riff_id = le32(header);
    m_riff_size = le32(header + 4);
    m_form_type = le32(header + 8);
  }
  if (got != sizeof header || m_riff_id != kRiffId || m_form_type != kWaveId) {
    m_open_result = WAV_NOT_RIFF_WAVE;
    return m_open_result;
  }

  m_open_result = scanChunks();
  m_position = m_data_id ? m_data_start : 0;
  platform::seek(m_file, m_position, platform::SeekFrom::BEGINNING);
  // The window's runs then read into a buffer made here, not on the audio
  // thread at the first read.
  if (m_open_result == WAV_OK) stageRun(kMaxReadFrames);
  return m_open_result;
}

WaveOpenResult WaveFile::scanChunks() {
  for (;;) {
    if (m_fmt_id && m_data_id && m_smpl_id) return WAV_OK;

    uint8_t header[kChunkHeaderBytes];
    uint32_t got = 0;
    if (!platform::read(m_file, header, sizeof header, &got)) return WAV_READ_ERROR;
    const uint32_t id = le32(header);
    const uint32_t size = le32(header + 4);
    // The list ends at the end of the file, at a header cut short by it, and
    // at a zero or negative id or size (which also keeps every size < 2 GiB).
    if (got < sizeof header || asSigned(id) <= 0 || asSigned(size) <= 0)
      return m_fmt_id && m_data_id ? WAV_OK : WAV_MISSING_CHUNK;

    WaveOpenResult step = WAV_OK;
    switch (id) {
      case kFormatId:
        step = readFormatChunk(size);
        break;
      case kDataId:
        step = readDataChunk(size);
        break;
      case kSamplerId:
        step = readSamplerChunk(size);
        break;
      default:
        if (!skip(paddedSize(size))) step = WAV_READ_ERROR;
        break;
    }
    if (step != WAV_OK) return step;
  }
}

WaveOpenResult WaveFile::readFormatChunk(uint32_t size) {
  uint8_t body[kFormatBodyBytes] = {};
  uint32_t got = 0;
  if (!platform::read(m_file, body, sizeof body, &got)) return WAV_READ_ERROR;
  // Bytes past the chunk (the next chunk's, read by the fixed-size read) are
  // no format fields: a short or truncated chunk reads as zeros there.
  const uint32_t inside = got < size ? got : size;
  std::memset(body + inside, 0, sizeof body - inside);

  m_fmt_id = kFormatId;
  m_fmt_size = size;
  m_format_tag = le16(body);
  m_channels = le16(body + 2);
  m_sample_rate = le32(body + 4);
  m_bytes_per_second = le32(body + 8);
  m_block_align = le16(body + 12);
  m_bits_per_sample = le16(body + 14);
  m_extension_size = le16(body + 16);
  m_valid_bits = le16(body + 18);
  m_channel_mask = le32(body + 20);
  std::memcpy(m_sub_format, body + 24, sizeof m_sub_format);

  // Forward past a longer chunk, back after a shorter one, then the pad byte.
  if (!skip(paddedSize(size) - got)) return WAV_READ_ERROR;

  const bool integer_pcm =
      m_format_tag == kTagPcm ||
      (m_format_tag == kTagExtensible &&
       std::memcmp(m_sub_format, kPcmSubFormat, sizeof kPcmSubFormat) == 0 &&
       m_valid_bits == m_bits_per_sample);
  if (!integer_pcm) return WAV_UNSUPPORTED_FORMAT;
  if (m_channels != 1 && m_channels != 2) return WAV_UNSUPPORTED_FORMAT;
  if (m_bits_per_sample == 16) {
    m_convert = platform::forSimdPath(wave_samples::convert16, wave_samples::convert16Avx2);
    m_convert_per_sample = wave_samples::convert16PerSample;
  } else if (m_bits_per_sample == 24) {
    m_convert = platform::forSimdPath(wave_samples::convert24, wave_samples::convert24Avx2);
    m_convert_per_sample = wave_samples::convert24PerSample;
  } else {
    return WAV_UNSUPPORTED_FORMAT;
  }
  // The converters step through packed frames and the reads are sized by the
  // block alignment: any other alignment would convert past the caller's arrays.
  if (m_block_align != m_channels * (m_bits_per_sample / 8)) return WAV_UNSUPPORTED_FORMAT;
  // The rate is handed on as a positive signed number; 0 would divide by zero.
  if (m_sample_rate == 0 || m_sample_rate > 0x7FFFFFFFu) return WAV_UNSUPPORTED_FORMAT;
  return WAV_OK;
}

WaveOpenResult WaveFile::readDataChunk(uint32_t size) {
  if (!m_fmt_id) return WAV_MISSING_CHUNK;
  const int64_t start = platform::seek(m_file, 0, platform::SeekFrom::CURRENT);
  if (start < 0) return WAV_READ_ERROR;
  m_data_id = kDataId;
  m_data_size = size;
  m_data_start = start;
  m_data_end = start + size;
  if (platform::seek(m_file, start + paddedSize(size), platform::SeekFrom::BEGINNING) < 0)
    return WAV_READ_ERROR;
  return WAV_OK;
}

WaveOpenResult WaveFile::readSamplerChunk(uint32_t size) {
  uint8_t body[kSamplerBodyBytes] = {};
  uint32_t got = 0;
  if (!platform::read(m_file, body, sizeof body, &got)) return WAV_READ_ERROR;
  m_smpl_id = kSamplerId;
  m_smpl_size = size;
  m_loop_count = le32(body + 28);
  // The first loop counts only when the chunk declares it and both the
  // chunk and the bytes actually read hold the whole record.
  constexpr uint32_t kFirstLoopEnd = kFirstLoopOffset + kLoopRecordBytes;
  if (m_loop_count >= 1 && size >= kFirstLoopEnd && got >= kFirstLoopEnd) {
    m_loop_start = asSigned(le32(body + kFirstLoopOffset + 8));
    m_loop_end = asSigned(le32(body + kFirstLoopOffset + 12));
  }
  if (m_fmt_id && m_data_id) return WAV_OK;  // all three found: the scan ends
  if (!skip(paddedSize(size) - got)) return WAV_READ_ERROR;
  return WAV_OK;
}

bool WaveFile::skip(int64_t bytes) {
  return platform::seek(m_file, bytes, platform::SeekFrom::CURRENT) >= 0;
}

int32_t WaveFile::FrameCount() const {
  if (m_open_result != WAV_OK || m_block_align == 0) return 0;
  return static_cast<int32_t>(m_data_size / m_block_align);
}

int32_t WaveFile::SampleRate() const { return static_cast<int32_t>(m_sample_rate); }
int32_t WaveFile::LoopStart() const { return m_loop_start; }
int32_t WaveFile::LoopEnd() const { return m_loop_end; }

void WaveFile::SeekFrame(int32_t frame) {
  if (!m_file_open) return;
  // As a seek of the file would: a target before the beginning moves nothing.
  const int64_t position = m_data_start + static_cast<int64_t>(frame) * m_block_align;
  if (position >= 0) m_position = position;
}

// The bytes of a run of n frames, with a staging buffer that holds them;
// 0 for a run refused. The buffer grows only: steady play alternates 1024-
// and 1023-frame reads.
uint32_t WaveFile::stageRun(int32_t n) {
  if (n <= 0 || m_open_result != WAV_OK) return 0;
  const uint64_t wanted = static_cast<uint64_t>(n) * m_block_align;
  if (wanted > kMaxReadBytes) return 0;
  const uint32_t bytes = static_cast<uint32_t>(wanted);
  if (bytes > m_staging_size) {
    delete[] m_staging;
    m_staging = new (std::nothrow) uint8_t[bytes];
    m_staging_size = m_staging ? bytes : 0;
  }
  return m_staging ? bytes : 0;
}

// Complete frames among the got bytes read at offset that lie inside the
// data chunk: whatever follows it in the file is never audio.
int32_t WaveFile::framesInData(int64_t offset, uint32_t got) const {
  const int64_t end = offset + got;
  uint32_t usable = got;
  if (end > m_data_end) {
    const int64_t excess = end - m_data_end;
    usable = excess >= got ? 0 : got - static_cast<uint32_t>(excess);
  }
  return static_cast<int32_t>(usable / m_block_align);
}

int32_t WaveFile::ReadFrames(float* left, float* right, int32_t n) {
  const uint32_t bytes = stageRun(n);
  if (bytes == 0) return 0;

  uint32_t got = 0;
  if (!platform::readAt(m_file, m_position, m_staging, bytes, &got, &m_read_cursor)) return 0;
  const int32_t frames = framesInData(m_position, got);
  m_position += got;
  // At most n frames: usable bytes <= n * block alignment.
  if (frames > 0) m_convert(m_staging, frames, m_channels, left, right);
  return frames;
}

int32_t WaveFile::ReadFramesPerSample(float* left, float* right, int32_t n) {
  const uint32_t bytes = stageRun(n);
  if (bytes == 0) return 0;

  m_read_cursor = {};
  if (platform::seek(m_file, m_position, platform::SeekFrom::BEGINNING) < 0) return 0;
  uint32_t got = 0;
  if (!platform::read(m_file, m_staging, bytes, &got)) return 0;
  const int64_t position = platform::seek(m_file, 0, platform::SeekFrom::CURRENT);
  if (position < 0) return 0;
  m_position = position;
  const int32_t frames = framesInData(position - got, got);
  if (frames > 0) m_convert_per_sample(m_staging, frames, m_channels, left, right);
  return frames;
}
