// A patch of Windows plug-in files renders in the Windows build of plughost
// under Wine (on Linux), with the same options; one that mixes both
// targets' files is refused, since one process loads one target's files.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "patch_file.h"
#include "render_command.h"

namespace cli {

// Whether the patch's plug-in files are Windows files this build hands on;
// throws PatchError when they mix both targets.
bool rendersInWindowsBuild(const PatchPlan& plan);

// Renders in the Windows build: the same outputs and exit code; the patch's
// text goes to its standard input when the patch came from there. A plot
// is drawn here afterwards from the WAV file, as `plot` would.
int renderInWindowsBuild(const RenderOptions& options, const PatchPlan& plan,
                         const std::optional<std::string>& patch_text, std::ostream& out, std::ostream& err);

}  // namespace cli
