// SPDX-License-Identifier: MIT
#include "column_stages.h"
#include "look_schedule.h"

// True settles the orbit at count 0 in runPairs, whichever of the three tests ended it.
bool OrbitLooks::endsAtLook(Lane& look, Extended ci, Extended r, Extended i)
{
    const int32_t n = look.n;
    if (n == w_.v.depth) {
        ++w_.tally.fullDepth;
        w_.policy.ranToDepth(look.row);
        return true;
    }
    // Read before cameBack, which on saving at n = 32 moves nextSave to 64 and would turn the
    // answer false.
    const bool savePoint = look.savesNow();
    if (look.cameBack(r, i)) {
        ++w_.tally.cycle;
        w_.policy.caught(look.row, n);
        return true;
    }
    const int64_t proofs = trap_.proofs();
    if (w_.exactShortcuts && n >= LongOrbitSteps && trap_.catches(w_.cr, ci, r, i, n, savePoint)) {
        ++w_.tally.trap;
        w_.policy.caught(look.row, n, trap_.proofs() == proofs ? 0 : trap_.period());
        return true;
    }
    return false;
}

int32_t OrbitLooks::escapedCount(int32_t n, Extended r, Extended i, Extended ci)
{
    if (!ordinary(r, i))
        return w_.plainCount(ci);
    ++w_.tally.escaped;
    // An escape on the very last step counts as 0, as in iterateOrbit.
    return n == w_.v.depth ? 0 : n;
}
