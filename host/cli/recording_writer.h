// A writer of the render's recording: the WAV file, the audio file and the
// CSV file each take every block of the recorded channels, interleaved, as
// it is run, and finish the file at close. The render hands each block to
// every writer it has; what a writer keeps of it is the writer's own.
#pragma once

#include <cstdint>

namespace cli {

class RecordingWriter {
 public:
  virtual ~RecordingWriter() = default;
  // Frames of interleaved samples, one value per recorded channel each.
  virtual void write(const float* interleaved, int64_t frames) = 0;
  // Completes the file; throws std::runtime_error naming it when it is not.
  virtual void close() = 0;
};

}  // namespace cli
