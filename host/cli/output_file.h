// An output written beside its final place and moved there only when the
// whole job succeeded: a failed render or plot leaves no half-written file
// and keeps an older file of the same name as it was. SIGINT and SIGTERM
// remove the partial files of the outputs still open before the process
// ends; partial files a killed process left are removed by the next output
// of the same name; on Windows console events (Ctrl-C, Ctrl-Break, closing
// the console, logoff, shutdown) do the same through stopIfInterrupted.
// Through a symbolic link the link's target is replaced
// and the link stays; a FIFO or character device is written through, as
// standard output is, once the job has succeeded.
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "output_place.h"

namespace cli {

class OutputFile {
 public:
  // The target "-" is standard output, and a FIFO or device is written as
  // it is: both are written to a temporary file, copied there on commit.
  // Otherwise creates the folder of the file written if needed and a
  // temporary file in it. Throws std::runtime_error naming the target when
  // either fails.
  explicit OutputFile(std::string target);
  ~OutputFile();  // removes the temporary file unless committed

  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& target() const { return m_target; }
  const std::string& tempPath() const { return m_temp; }
  bool toStandardOutput() const { return m_place.kind == OutputPlace::Kind::StandardOutput; }
  // Renames the temporary file to the target, or copies it to standard_output
  // or through the FIFO or device.
  void commit(std::ostream& standard_output);

 private:
  bool copiedOnCommit() const { return m_place.kind != OutputPlace::Kind::File; }
  std::string m_target;
  OutputPlace m_place;
  std::string m_temp;
  int m_slot = -1;  // in the table the signal handler cleans up
  bool m_committed = false;
};

// Throws std::runtime_error when the path names no place an output can go
// (a folder, a socket): checked before a job starts so that every output
// can be committed at its end.
void checkWritableTarget(const std::string& path);

// A console event asked the job to stop (Windows): thrown by
// stopIfInterrupted, which the job calls between its steps, so that
// unwinding closes and removes its partial files before the process ends
// with `exit_code` (130 for Ctrl-C or Ctrl-Break, 143 for the others, as
// a shell reports SIGINT and SIGTERM).
struct Interrupted : std::runtime_error {
  explicit Interrupted(int code) : std::runtime_error("interrupted"), exit_code(code) {}
  int exit_code;
};
void stopIfInterrupted();

// Removes partial files of the target left by processes no longer running.
void removeStalePartials(const std::string& target);

// The partial files of the target there are now, whichever process writes
// them (paths).
std::vector<std::string> partialsOf(const std::string& target);

}  // namespace cli
