// An output written beside its final place and moved there only when the
// whole job succeeded: a failed render or plot leaves no half-written file
// and keeps an older file of the same name as it was. SIGINT and SIGTERM
// remove the partial files of the outputs still open before the process
// ends; partial files a killed process left are removed by the next output
// of the same name.
#pragma once

#include <ostream>
#include <string>

namespace plughost {

class OutputFile {
 public:
  // The target "-" is standard output: written to a temporary file, copied
  // there on commit. Otherwise creates the target's folder if needed and a
  // temporary file in it. Throws std::runtime_error naming the target when
  // either fails.
  explicit OutputFile(std::string target);
  ~OutputFile();  // removes the temporary file unless committed

  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& target() const { return m_target; }
  const std::string& tempPath() const { return m_temp; }
  bool toStandardOutput() const { return m_target == "-"; }
  // Renames the temporary file to the target, or copies it to standard_output.
  void commit(std::ostream& standard_output);

 private:
  std::string m_target;
  std::string m_temp;
  int m_slot = -1;  // in the table the signal handler cleans up
  bool m_committed = false;
};

// Throws std::runtime_error when the path names a folder: checked before a
// job starts so that every output can be committed at its end.
void checkWritableTarget(const std::string& path);

// Removes partial files of the target left by processes no longer running.
void removeStalePartials(const std::string& target);

}  // namespace plughost
