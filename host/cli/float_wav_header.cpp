/*
 * Widens the format chunk of a float WAV file in place from 16 to 18 bytes. The header is checked
 * before anything is changed; then the rest of the file shifts 2 bytes towards the end, and the
 * corrected header and two zero bytes are written in front of it.
 */
#include "float_wav_header.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace cli {
namespace {

constexpr std::streamoff kFormatBodyEnd = 12 + 8 + 16;  // RIFF header, chunk header, body
constexpr uint16_t kIeeeFloat = 3;

uint32_t little32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void putLittle32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

void addFormatExtensionSize(const std::string& path) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  unsigned char head[kFormatBodyEnd];
  if (!f.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVEfmt ", 8) != 0 || little32(head + 16) != 16 ||
      (head[20] | head[21] << 8) != kIeeeFloat)
    throw std::runtime_error(path + ": not the float WAV header libsndfile writes");
  f.seekg(0, std::ios::end);
  const std::streamoff size = f.tellg();
  // Moves everything after the format body on by 2 bytes, from the end.
  std::vector<char> chunk(1 << 16);
  // Working backwards keeps a write from covering bytes not yet read. A file of 100000 bytes moves
  // bytes 34464 to 99999 first, then 36 to 34463.
  for (std::streamoff end = size; end > kFormatBodyEnd;) {
    const std::streamoff start = std::max<std::streamoff>(kFormatBodyEnd, end - static_cast<std::streamoff>(chunk.size()));
    const auto count = static_cast<std::streamsize>(end - start);
    f.seekg(start);
    f.read(chunk.data(), count);
    f.seekp(start + 2);
    f.write(chunk.data(), count);
    end = start;
  }
  // The RIFF size counts the format chunk too, so both sizes grow by 2.
  putLittle32(head + 4, little32(head + 4) + 2);
  putLittle32(head + 16, 18);
  f.seekp(0);
  f.write(reinterpret_cast<const char*>(head), sizeof head);
  const char no_extension[2] = {0, 0};
  f.write(no_extension, 2);
  f.close();
  // A failed read, seek or write above leaves the stream failed, so this one test covers them.
  if (!f) throw std::runtime_error(path + ": rewriting the header failed");
}

}  // namespace cli
