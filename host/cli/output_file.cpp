#include "output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace plughost {

OutputFile::OutputFile(std::string target) : m_target(std::move(target)) {
  const fs::path path(m_target);
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw std::runtime_error(m_target + ": cannot create the folder (" + ec.message() + ")");
  std::string pattern = (folder / ("." + path.filename().string() + ".partial-XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) throw std::runtime_error(m_target + ": cannot write here (" + std::strerror(errno) + ")");
  // mkstemp makes the file private; an output gets the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  m_temp = name.data();
}

OutputFile::~OutputFile() {
  if (!m_committed) std::remove(m_temp.c_str());
}

void OutputFile::commit() {
  std::error_code ec;
  fs::rename(m_temp, m_target, ec);
  if (ec) throw std::runtime_error(m_target + ": cannot move the finished file into place (" + ec.message() + ")");
  m_committed = true;
}

void checkWritableTarget(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) throw std::runtime_error(path + ": is a folder, not a file name");
}

}  // namespace plughost
