// Which release of a collection a plug-in file belongs to, as the file
// itself says: a Windows file in its version resource (product name and
// product version), a Linux file in an ELF note of owner "collection"
// whose text is the name and the version. Read from the file's bytes, so
// the same on both builds and for files of either target.
#pragma once

#include <optional>
#include <string>

namespace cli {

// "se-modules 1.0.0"; nothing when the file says nothing of a collection or
// cannot be read (whatever its bytes, this never reads outside them).
std::optional<std::string> collectionVersion(const std::string& path);
std::optional<std::string> collectionVersionOfBytes(const std::string& bytes);

}  // namespace cli
