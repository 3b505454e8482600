// Round figures (whole thousands) meet each other by chance: when one has
// more than one counterpart of its amount (and direction, when directions
// count) within the date tolerance, or its counterpart has more than one,
// the amount passes cannot know which pair is real. Such records are held
// out of the amount passes and left to the user.
#pragma once

#include <cstdint>
#include <vector>

#include "intake/records.h"
#include "reconciler/sign_convention.h"

namespace recon {

// Marks in held1 / held2 (sized to the lists) the pending records with a
// non-zero whole-thousand amount and a date whose pairing by amount within
// `tolerance_days` is ambiguous.
void hold_ambiguous_round_figures(const RecordList& records1, const RecordList& records2, int64_t tolerance_days,
                                  SignConvention direction, std::vector<char>& held1, std::vector<char>& held2);

}  // namespace recon
