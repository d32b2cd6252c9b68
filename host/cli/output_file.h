// An output written beside its final place and moved there only when the
// whole job succeeded: a failed render or plot leaves no half-written file
// and keeps an older file of the same name as it was.
#pragma once

#include <string>

namespace plughost {

class OutputFile {
 public:
  // Creates the target's folder if needed and a temporary file in it.
  // Throws std::runtime_error naming the target when either fails.
  explicit OutputFile(std::string target);
  ~OutputFile();  // removes the temporary file unless committed

  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& target() const { return m_target; }
  const std::string& tempPath() const { return m_temp; }
  // Renames the temporary file to the target.
  void commit();

 private:
  std::string m_target;
  std::string m_temp;
  bool m_committed = false;
};

// Throws std::runtime_error when the path names a folder: checked before a
// job starts so that every output can be committed at its end.
void checkWritableTarget(const std::string& path);

}  // namespace plughost
