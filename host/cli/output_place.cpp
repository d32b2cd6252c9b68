/*
 * Sorts output paths into standard output, file or stream, and tells whether two paths mean one
 * file. checkOutputsApart passes each output through placeOf, which follows links, then takes the
 * id of the file reached. Where there is no such file yet, a normalised text of the path stands in
 * for the id. On Windows a handle opened without read access answers these questions, elsewhere
 * lstat and stat do. Nothing is created or written, so an answer describes the moment of the call.
 */
#include "output_place.h"

#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace cli {
namespace {

#ifdef _WIN32
// A handle that reads nothing: enough to ask what the path is, and it does
// not wait for the other end of a pipe.
HANDLE openToAsk(const std::string& path) {
  // All three share modes are given so that the question does not collide with programs that have
  // the file open. The backup flag is what lets CreateFile open a folder.
  return CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The file a handle is open on, with links followed; empty when unknown.
std::string finalPath(HANDLE file) {
  char name[MAX_PATH * 4];
  const DWORD n = GetFinalPathNameByHandleA(file, name, sizeof name, FILE_NAME_NORMALIZED);
  // When the buffer is too small the call returns the size it needs, so a result of the buffer's
  // size or more means the name was not filled in.
  if (n == 0 || n >= sizeof name) return "";
  std::string path(name, n);
  // Tested before the shorter prefix, which a network path also starts with: \\?\UNC\server\share
  // loses 8 characters and gets two backslashes back, giving \\server\share.
  if (path.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + path.substr(8);
  if (path.rfind("\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}
#endif

// What a path that names no file yet will be, for comparing two of them.
std::string spelling(const std::string& path) {
  // weakly_canonical follows links in the leading part that exists and tidies the rest as text; if
  // it fails, the absolute path is used instead.
  std::error_code ec;
  fs::path full = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) full = fs::absolute(path, ec);
  std::string text = full.lexically_normal().generic_string();
#ifdef _WIN32
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
#endif
  return text;
}

}  // namespace

OutputPlace placeOf(const std::string& target) {
  if (target == "-") return {OutputPlace::Kind::StandardOutput, target};
  std::error_code ec;
  if (fs::is_directory(target, ec)) throw std::runtime_error(target + ": is a folder, not a file name");
#ifdef _WIN32
  const HANDLE file = openToAsk(target);
  if (file == INVALID_HANDLE_VALUE) return {OutputPlace::Kind::File, target};
  const DWORD type = GetFileType(file);
  const std::string final_path = type == FILE_TYPE_DISK ? finalPath(file) : "";
  CloseHandle(file);
  if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) return {OutputPlace::Kind::Stream, target};
  return {OutputPlace::Kind::File, final_path.empty() ? target : final_path};
#else
  struct stat link {};
  // A name lstat cannot find is a new file and keeps its spelling. Other lstat failures take this
  // way out too.
  if (lstat(target.c_str(), &link) != 0) return {OutputPlace::Kind::File, target};
  struct stat st {};
  // The name itself exists here, so ENOENT from stat means that a link's target is missing.
  if (stat(target.c_str(), &st) != 0) {
    if (errno == ENOENT)
      throw std::runtime_error(target + ": is a symbolic link to " + fs::read_symlink(target, ec).string() +
                               ", which does not exist: name the file itself");
    throw std::runtime_error(target + ": cannot follow it (" + std::strerror(errno) + ")");
  }
  if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) return {OutputPlace::Kind::Stream, target};
  if (S_ISBLK(st.st_mode)) throw std::runtime_error(target + ": is a block device; outputs are files, FIFOs or character devices");
  if (S_ISSOCK(st.st_mode)) throw std::runtime_error(target + ": is a socket; outputs are files, FIFOs or character devices");
  // st describes what the link leads to, so only the lstat result can tell that the name is a
  // link. A plain file keeps the path as given.
  if (!S_ISLNK(link.st_mode)) return {OutputPlace::Kind::File, target};
  const fs::path resolved = fs::canonical(target, ec);
  if (ec) throw std::runtime_error(target + ": cannot follow the symbolic link (" + ec.message() + ")");
  return {OutputPlace::Kind::File, resolved.string()};
#endif
}

std::optional<FileId> fileIdOf(const std::string& path) {
#ifdef _WIN32
  const HANDLE file = openToAsk(path);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (!known) return std::nullopt;
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // High 1 and low 2 give 4294967298.
  return FileId{info.dwVolumeSerialNumber, static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
#else
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
#endif
}

void checkOutputsApart(const std::vector<NamedPath>& outputs, const std::vector<NamedPath>& reads) {
  struct Seen {
    const NamedPath* output;
    std::optional<FileId> id;
    std::string spelling;  // when it names no file yet
  };
  std::vector<Seen> seen;
  for (const auto& output : outputs) {
    if (output.path.empty() || output.path == "-") continue;
    const OutputPlace place = placeOf(output.path);
    const auto id = fileIdOf(place.path);
    // A name that leads to no file yet may still reach one once the folders
    // it names are made ("new/../patch.json").
    const std::string spelled = id ? std::string() : spelling(place.path);
    for (const auto& read : reads) {
      const auto read_id = fileIdOf(read.path);
      // Reads that do not exist are skipped. An output with an id is compared by id; without one,
      // both paths are compared as normalised text.
      if (read_id && (id ? read_id == id : spelling(read.path) == spelled))
        throw std::runtime_error(output.path + ": " + output.what + " would overwrite " + read.what + " (" +
                                 read.path + "), which the render reads: name another output");
    }
    for (const auto& other : seen)
      if (id ? other.id == id : !other.id && other.spelling == spelled)
        throw std::runtime_error(output.path + ": " + output.what + " and " + other.output->what + " (" +
                                 other.output->path + ") are one file: name each output apart");
    seen.push_back({&output, id, spelled});
  }
}

}  // namespace cli
