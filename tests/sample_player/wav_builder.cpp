/*
 * Encodes WAVE files in memory for tests and puts them on disk in a folder that lives as long as
 * its object. The free encoders turn numbers, samples, format fields and loops into little-endian
 * bytes; the chunk calls append to one growing byte vector, so call order is the order in the
 * file. riffHeader only sets fields that bytes() reads when it puts the 12-byte header in front,
 * so it may come anywhere before that call. Declared sizes are written as given, which is how
 * malformed files are made.
 */
#include "wav_builder.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace wav_fixture {

void put16(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(Bytes& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Copies by count and not up to a terminator, so an id may hold zero bytes, as "\x10\x00xy" does.
Bytes fourcc(const char* id) { return Bytes(id, id + 4); }

Bytes pcm16(const std::vector<int32_t>& samples) {
  Bytes out;
  // The cast keeps the low 16 bits in two's complement: -1 is stored as FF FF and -32768 as 00 80.
  for (int32_t s : samples) put16(out, static_cast<uint16_t>(s));
  return out;
}

Bytes pcm24(const std::vector<int32_t>& samples) {
  Bytes out;
  for (int32_t s : samples) {
    const uint32_t u = static_cast<uint32_t>(s);
    out.push_back(static_cast<uint8_t>(u));
    out.push_back(static_cast<uint8_t>(u >> 8));
    out.push_back(static_cast<uint8_t>(u >> 16));
  }
  return out;
}

Bytes formatBody(const Format& f, uint32_t body_size) {
  // Stereo at 24 bits gives 2 * 3 = 6. Widths under 8 bits divide to 0, so a 4-bit format has to
  // set block_align itself.
  const uint16_t align =
      f.block_align ? f.block_align : static_cast<uint16_t>(f.channels * (f.bits / 8));
  Bytes out;
  put16(out, f.tag);
  put16(out, f.channels);
  put32(out, f.sample_rate);
  put32(out, f.bytes_per_second ? f.bytes_per_second : f.sample_rate * align);
  put16(out, align);
  put16(out, f.bits);
  // 22 counts what follows this field in the 40-byte layout: 2 bytes of valid bits, 4 of channel
  // mask and 16 of sub-format.
  put16(out, body_size >= 40 ? 22 : 0);  // extension size
  put16(out, f.valid_bits ? f.valid_bits : f.bits);
  put32(out, f.channel_mask);
  out.insert(out.end(), f.sub_format.begin(), f.sub_format.end());
  // All 40 bytes are written first and then cut or extended: 16 drops the extension, 14 also drops
  // the bits field, 50 adds ten zeros.
  out.resize(body_size, 0);
  return out;
}

Bytes samplerBody(uint32_t declared_loops, const std::vector<Loop>& loops) {
  Bytes out;
  put32(out, 0);          // manufacturer
  put32(out, 0);          // product
  put32(out, 22676);      // sample period, ns
  put32(out, 60);         // MIDI unity note
  put32(out, 0);          // MIDI pitch fraction
  put32(out, 0);          // SMPTE format
  put32(out, 0);          // SMPTE offset
  put32(out, declared_loops);
  put32(out, 0);          // sampler data size
  for (const Loop& loop : loops) {
    put32(out, loop.identifier);
    put32(out, loop.type);
    put32(out, static_cast<uint32_t>(loop.start));
    put32(out, static_cast<uint32_t>(loop.end));
    put32(out, 0);  // fraction
    put32(out, 0);  // play count
  }
  return out;
}

WavBuilder& WavBuilder::chunk(const char* id, const Bytes& body) {
  return chunkDeclaring(id, static_cast<uint32_t>(body.size()), body);
}

WavBuilder& WavBuilder::chunkDeclaring(const char* id, uint32_t declared_size, const Bytes& body,
                                       bool pad) {
  const Bytes header_id = fourcc(id);
  m_body.insert(m_body.end(), header_id.begin(), header_id.end());
  put32(m_body, declared_size);
  m_body.insert(m_body.end(), body.begin(), body.end());
  // Padding follows the real body, not the declared size, and is not counted in it: a 5-byte body
  // declares 5 and takes 6.
  if (pad && (body.size() & 1)) m_body.push_back(0);
  return *this;
}

WavBuilder& WavBuilder::raw(const Bytes& bytes) {
  m_body.insert(m_body.end(), bytes.begin(), bytes.end());
  return *this;
}

WavBuilder& WavBuilder::format(const Format& f, uint32_t body_size) {
  return chunk("fmt ", formatBody(f, body_size));
}

WavBuilder& WavBuilder::extensible(Format f) {
  f.tag = kTagExtensible;
  return chunk("fmt ", formatBody(f, 40));
}

WavBuilder& WavBuilder::data(const Bytes& audio) { return chunk("data", audio); }

WavBuilder& WavBuilder::sampler(const std::vector<Loop>& loops) {
  return sampler(static_cast<uint32_t>(loops.size()), loops);
}

WavBuilder& WavBuilder::sampler(uint32_t declared_loops, const std::vector<Loop>& loops) {
  return chunk("smpl", samplerBody(declared_loops, loops));
}

WavBuilder& WavBuilder::riffHeader(const char* id, const char* form, uint32_t riff_size) {
  m_riff_id.assign(id, 4);
  m_form.assign(form, 4);
  m_riff_size = riff_size;
  return *this;
}

Bytes WavBuilder::bytes() const {
  Bytes out(m_riff_id.begin(), m_riff_id.end());
  // The size leaves out the id and itself but counts the 4-byte form type: a lone 16-byte format
  // chunk gives 4 + 24 = 28.
  put32(out, m_riff_size ? m_riff_size : static_cast<uint32_t>(4 + m_body.size()));
  out.insert(out.end(), m_form.begin(), m_form.end());
  out.insert(out.end(), m_body.begin(), m_body.end());
  return out;
}

Bytes WavBuilder::truncated(size_t length) const {
  Bytes out = bytes();
  if (length < out.size()) out.resize(length);
  return out;
}

namespace {
std::atomic<uint32_t> g_folder_count{0};
}

TempFolder::TempFolder() {
  std::random_device entropy;
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  // create_directories accepts a folder that already exists, so only the name keeps two objects
  // apart: the counter does so within a process, the random number and clock between processes.
  const std::string name = "wave_file_test-" + std::to_string(entropy()) + "-" +
                           std::to_string(static_cast<unsigned long long>(now)) + "-" +
                           std::to_string(g_folder_count++);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / name;
  std::filesystem::create_directories(folder);
  m_folder = folder.string();
}

TempFolder::~TempFolder() {
  // With an error code remove_all reports failure instead of throwing, which in a destructor would
  // end the program.
  std::error_code ignored;
  std::filesystem::remove_all(m_folder, ignored);
}

std::string TempFolder::path(const std::string& name) const {
  return (std::filesystem::path(m_folder) / name).string();
}

std::string TempFolder::write(const std::string& name, const Bytes& bytes) const {
  const std::string file = path(name);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return file;
}

}  // namespace wav_fixture
