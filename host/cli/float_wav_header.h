// libsndfile writes a float WAV file's format chunk in 16 bytes, without
// the extension size that a format other than PCM carries; sox warns about
// such a header, and about the extensible header as well. This gives the
// chunk its 2-byte extension size (0), the header sox writes itself.
#pragma once

#include <string>

namespace cli {

// Throws std::runtime_error when the file does not start with a RIFF WAVE
// header and a 16-byte format chunk of the float format.
void addFormatExtensionSize(const std::string& path);

}  // namespace cli
