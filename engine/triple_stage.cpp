// SPDX-License-Identifier: MIT
#include "column_stages.h"
#include "kernel.h"
#include "triple_kernel.h"

#include <algorithm>
#include <limits>

namespace {

class TripleStage {
public:
    TripleStage(ColumnWork& work, OrbitLooks& looks, std::vector<LongOrbit>& longOrbits)
        : w_(work), looks_(looks), longOrbits_(longOrbits)
    {
    }
    bool run(const std::atomic<bool>* cancelled);

private:
    // Runs up to steps steps of the plain loop on the orbit with values
    // (zr, zi); true when it escaped in them and got its count.
    bool escapesWithin(LongOrbit& o, Extended& zr, Extended& zi, int32_t steps);
    // Takes the orbit with values (zr, zi) to its stop and looks at it there
    // for as long as its next stop is less than a chunk away; true when it was
    // settled there.
    bool settledBeforeNextChunk(LongOrbit& o, Extended& zr, Extended& zi);
    void settle(const Lane& look, int32_t count) { w_.counts[look.row] = count; }

    ColumnWork& w_;
    OrbitLooks& looks_;
    std::vector<LongOrbit>& longOrbits_;
};

bool TripleStage::escapesWithin(LongOrbit& o, Extended& zr, Extended& zi, int32_t steps)
{
    const Continued c = continueOrbit(zr, zi, w_.cr, o.ci, w_.v.limit, steps);
    w_.tally.steps += static_cast<uint64_t>(c.steps);
    o.look.n += c.steps;
    if (c.escaped)
        settle(o.look, looks_.escapedCount(o.look.n, zr, zi, o.ci));
    return c.escaped;
}

bool TripleStage::settledBeforeNextChunk(LongOrbit& o, Extended& zr, Extended& zi)
{
    for (;;) {
        const int32_t left = o.stop - o.look.n;
        if (left >= ChunkSteps)
            return false;
        if (left > 0 && escapesWithin(o, zr, zi, left))
            return true;
        if (looks_.endsAtLook(o.look, o.ci, zr, zi)) {
            settle(o.look, 0);
            return true;
        }
        o.stop = o.look.n + std::min(w_.v.depth - o.look.n, chunkedStepsBetweenLooks(o.look.n));
    }
}

// Three at a time; a lane without an orbit runs a copy of another, whose
// result is ignored.
bool TripleStage::run(const std::atomic<bool>* cancelled)
{
    TripleKernel k;
    constexpr int Lanes = 3;
    LongOrbit* lane[Lanes] = {};
    size_t next = 0;
    for (;;) {
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            return false;
        int some = -1;
        for (int l = 0; l < Lanes; ++l) {
            while (!lane[l] && next < longOrbits_.size()) {
                LongOrbit& o = longOrbits_[next++];
                if (settledBeforeNextChunk(o, o.zr, o.zi))
                    continue;
                lane[l] = &o;
                k.zr[l] = o.zr;
                k.zi[l] = o.zi;
                k.ci[l] = o.ci;
            }
            if (lane[l])
                some = l;
        }
        if (some < 0)
            return true;
        int64_t chunks = std::numeric_limits<int64_t>::max();
        int live = 0;
        for (int l = 0; l < Lanes; ++l) {
            if (lane[l]) {
                chunks = std::min<int64_t>(chunks, (lane[l]->stop - lane[l]->look.n) / ChunkSteps);
                ++live;
            } else {
                k.zr[l] = k.zr[some];
                k.zi[l] = k.zi[some];
                k.ci[l] = k.ci[some];
            }
        }
        chunks = runTriple(k, w_.cr, chunks);
        const auto advanced = static_cast<int32_t>(chunks * ChunkSteps);
        w_.tally.steps += static_cast<uint64_t>(advanced * live);
        for (int l = 0; l < Lanes; ++l) {
            LongOrbit* const o = lane[l];
            if (!o)
                continue;
            o->look.n += advanced;
            if (k.flagged(l)) {
                // The last chunk again, every step tested.
                k.zr[l] = k.savedZr[l];
                k.zi[l] = k.savedZi[l];
                o->look.n -= ChunkSteps;
                if (escapesWithin(*o, k.zr[l], k.zi[l], ChunkSteps)) {
                    lane[l] = nullptr;
                    continue;
                }
            }
            if (settledBeforeNextChunk(*o, k.zr[l], k.zi[l]))
                lane[l] = nullptr;
        }
    }
}

} // namespace

bool runLongOrbits(ColumnWork& work, OrbitLooks& looks, std::vector<LongOrbit>& longOrbits,
                   const std::atomic<bool>* cancelled)
{
    return TripleStage(work, looks, longOrbits).run(cancelled);
}
