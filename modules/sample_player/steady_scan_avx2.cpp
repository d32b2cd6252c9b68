// The stretch scan on eight lanes; built with AVX2, called only where the
// processor has it.
#include "steady_scan.h"

namespace sample_player {

uint32_t scanPieceAvx2(const SteadyInputs& inputs, int32_t j, int32_t stop) {
  return scanPiece(inputs, j, stop);
}

}  // namespace sample_player
