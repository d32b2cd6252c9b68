// The file's exports. The module has a DSP half only.
#include "sample_player.h"

namespace {

// A string literal lives as long as the library stays loaded, so the pointer handed out in
// properties->about outlasts the call.
constexpr const char* kAbout =
    "QV Spoolwright V1.1.2\n"
    "Plays 16-bit and 24-bit PCM WAVE files, mono or stereo, recorded at any sample rate, "
    "streaming them from disk: gated start and stop, rewind, a variable play position within "
    "the file, variable pitch, forward and reverse playback, adjustable start and end points, "
    "and repeat that can use the loop points stored in the file.\n"
    "\n"
    "Gate: plays while not 0 V (negative counts as on) in Off/On mode; in Trigger mode a step "
    "from 0 V starts play, which runs to the end point.\n"
    "Rewind: a step from 0 V moves the play position to the start point (to the end point when "
    "playing in reverse), or to File Pos in File Pos mode.\n"
    "Wave File in: the WAVE file to play.\n"
    "File Pos: 0 to 10 V from the start of the file to its end; a change moves the play "
    "position there. It is not a scrub control: a changing input costs a silent sample each "
    "time.\n"
    "Start Adj: start point, 0 to 10 V from the start of the file to its end.\n"
    "End Adj: end point, 0 to 10 V from the start of the file to its end.\n"
    "Pitch: 1 V per octave; 5 V plays as recorded.\n"
    "Direction: Fwd or Rev; a change while playing turns round at once.\n"
    "Repeat: Off plays once to the end point; On loops between the start and end points.\n"
    "Use File Loop: On repeats between the loop points stored in the file (the whole file "
    "when it has none).\n"
    "Rewind Mode: Full rewinds to the start (or end) point; File Pos rewinds, and repeats, to "
    "the File Pos point.\n"
    "Gate Mode: Off/On or Trigger.\n"
    "Output L, Output R: the file's channels (a mono file on both).\n"
    "File Pos: the play position, 0 V at the first frame to 10 V at the last.\n"
    "Play Length (ms): the play time from the start point to the end point at the current "
    "pitch, in milliseconds on the volt scale (1 V = 1 ms).";

}  // namespace

// Answers 1 with the properties filled for index 0, the one module here, and 0 for any other index
// or a null pointer.
SE_EXPORT SE_ENTRY int32_t SE_CALL getModuleProperties(int32_t index,
                                                       ModuleProperties* properties) {
  if (!properties) return 0;
  // Set before the index test, so the version is filled in even when the answer is 0.
  properties->sdk_version = 2230;
  if (index != 0) return 0;
  properties->name = "QV_Spoolwright";
  // The trailing space is part of the id; trimming it would make a different string.
  properties->id = "vonquel Spoolwright module ";
  properties->about = kAbout;
  return 1;
}

// Creates an instance only for index 0 and type 1, the DSP half; any other pair gets a null
// pointer, so a request for another kind of half creates nothing. The index must agree with the
// one getModuleProperties accepts.
SE_EXPORT SE_ENTRY void* SE_CALL makeModule(int32_t index, int32_t type, HostCallback host,
                                            int32_t host_handle) {
  if (index != 0 || type != 1) return nullptr;
  return makeHalf<sample_player::Module>(host, host_handle);
}
