// Where the bytes of an output named on the command line or in a patch go,
// and which file a path names, so that a render refuses, before it starts,
// an output that would overwrite what it reads or another of its outputs.
// Paths are compared by the file they name, not by their spelling.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct OutputPlace {
  enum class Kind {
    StandardOutput,  // "-"
    File,            // written beside `path` and renamed over it
    Stream,          // a FIFO or character device: opened and written through
  };
  Kind kind = Kind::File;
  // File: the file renamed into place, a symbolic link's target (the link
  // stays); Stream: the path opened for writing.
  std::string path;
};

// Throws std::runtime_error naming the target when it is a folder, a
// socket or block device, or a symbolic link that leads nowhere.
OutputPlace placeOf(const std::string& target);

// The identity of an existing file (device and node, volume and index on
// Windows), following links; none when it does not exist.
struct FileId {
  uint64_t volume = 0;
  uint64_t node = 0;
  bool operator==(const FileId& o) const { return volume == o.volume && node == o.node; }
};
std::optional<FileId> fileIdOf(const std::string& path);

struct NamedPath {
  std::string what;  // "the CSV file", "the sample file of /instances/p/pins/File"
  std::string path;
};

// Throws std::runtime_error when an output names a file among `reads`, or
// the file of another output. Outputs with an empty path or "-" are left out.
void checkOutputsApart(const std::vector<NamedPath>& outputs, const std::vector<NamedPath>& reads);

}  // namespace cli
