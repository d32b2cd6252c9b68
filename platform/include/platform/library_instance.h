// The plug-in file's own instance handle, recorded by its load entry.
#pragma once

namespace platform {

// The handle the loader passed at attach (Windows); null on Linux, where the
// loader passes none and no module needs one.
void* libraryInstance();

}  // namespace platform
