// SPDX-License-Identifier: MIT
#include "column_policy.h"
#include "counters.h"
#include "cycle_trap.h"
#include "double_path.h"
#include "interior.h"
#include "kernel.h"
#include "lane.h"
#include "look_schedule.h"
#include "pair_kernel.h"
#include "perturbation.h"
#include "render.h"
#include "triple_kernel.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include <xmmintrin.h>

namespace {

// Beyond this magnitude a step can overflow sr + si while zr and zi stay
// finite; such orbits go to the plain loop, which notices.
constexpr Extended Huge = 0x1p8000L;
constexpr int32_t NeedsChecking = -1;

// Each column adds its tally once, at its end, so the lock costs nothing per point.
std::mutex totalsMutex;
EngineCounters totals;

void addToTotals(const EngineCounters& c)
{
    const std::lock_guard lock(totalsMutex);
    totals.shortcut += c.shortcut;
    totals.doubles += c.doubles;
    totals.cycle += c.cycle;
    totals.trap += c.trap;
    totals.escaped += c.escaped;
    totals.fullDepth += c.fullDepth;
    totals.checked += c.checked;
    totals.steps += c.steps;
    totals.doubleSteps += c.doubleSteps;
}

bool ordinary(Extended a, Extended b) { return std::fabs(a) < Huge && std::fabs(b) < Huge; }

int32_t plainCount(Extended cr, Extended ci, const PassValues& v)
{
    if (!std::isfinite(cr) || !std::isfinite(ci))
        return NeedsChecking;
    const Orbit orbit = iterateOrbit(cr, ci, v.limit, v.depth);
    return orbit.finite ? orbit.count : NeedsChecking;
}

// Queues the points of the column that need an orbit, in the order of their
// rows, and returns the end of the queue; the others get their counts here.
QueuedPoint* queuePoints(const PassValues& v, Extended cr, bool exactShortcuts, int32_t* counts, QueuedPoint* queue,
                         EngineCounters& tally)
{
    const Extended dy = v.dy, ymin = v.ymin;
    const auto ci = [&](int32_t row) { return row * dy + ymin; };
    const int32_t height = std::max(v.height, 0);
    if (height == 0)
        return queue;
    // ci is monotone in the row, so when both ends are ordinary, all rows are;
    // and the rows lie no nearer the axis than the nearer end, unless the ends
    // lie on both sides of it.
    const Extended firstCi = ci(0), lastCi = ci(height - 1);
    const bool allOrdinary = ordinary(cr, firstCi) && ordinary(cr, lastCi);
    const bool acrossAxis = (firstCi <= 0) != (lastCi <= 0);
    const double nearestAxis = acrossAxis ? 0 : static_cast<double>(std::min(std::fabs(firstCi), std::fabs(lastCi)));
    const InteriorTest interior(cr);
    const bool shortcut = exactShortcuts && nearComponents(cr) && !interior.noneFrom(nearestAxis);
    if (!shortcut && allOrdinary) {
        for (int32_t j = 0; j < height; ++j) {
            const Extended pointCi = ci(j);
            queue[j] = {pointCi, j, static_cast<double>(pointCi)};
        }
        return queue + height;
    }
    // Doubles below 1e300 in magnitude show ordinary values without an 80-bit compare.
    const double crMagnitude = std::fabs(static_cast<double>(cr));
    // Tallied in registers: the counts written in the loop might alias a tally in memory.
    uint64_t checkedRows = 0, insideRows = 0;
    QueuedPoint* kept = queue;
    for (int32_t j = 0; j < height; ++j) {
        const Extended pointCi = ci(j);
        const double ciDouble = static_cast<double>(pointCi);
        if (!allOrdinary && !(std::max(crMagnitude, std::fabs(ciDouble)) < 1e300) && !ordinary(cr, pointCi)) {
            counts[j] = plainCount(cr, pointCi, v);
            ++checkedRows;
        } else if (shortcut && interior.inside(pointCi, ciDouble)) {
            counts[j] = 0;
            ++insideRows;
        } else {
            *kept++ = {pointCi, j, ciDouble};
        }
    }
    tally.checked += checkedRows;
    tally.shortcut += insideRows;
    return kept;
}

// Whether the argument in double_kernel.h holds for the column's orbits in
// doubles: MXCSR rounds to nearest and keeps subnormals, and cr is well inside
// the doubles' range.
bool doublesMayDecide(Extended cr)
{
    constexpr unsigned RoundingFlushAndDenormals = 0x6000 | 0x8000 | 0x0040;
    if ((_mm_getcsr() & RoundingFlushAndDenormals) != 0)
        return false;
    return std::fabs(static_cast<double>(cr)) < 1e300;
}

// Looks between chunks come at whole chunks.
int32_t chunkedStepsBetweenLooks(int32_t n) { return stepsBetweenLooks(n) / ChunkSteps * ChunkSteps; }

// An orbit that outlived its first looks, waiting for or running in the
// three-orbit kernel, which holds its values while it runs there.
struct LongOrbit {
    Lane look; // its cycle check; look.n is its count of steps so far
    Extended zr, zi, ci;
    int32_t stop;
};

// What the orbits of one column share.
class Column {
public:
    Column(const PassValues& v, Extended cr, int32_t* counts) : v_(v), cr_(cr), counts_(counts) {}

    // Counts of rows 0 .. height-1, NeedsChecking for an orbit that left the
    // extended range. False when cancelled.
    bool run(const std::atomic<bool>* cancelled);
    // False when no row got NeedsChecking: each that did is tallied as checked.
    bool someChecked() const { return tally_.checked != 0; }

private:
    // Settles the queued points whose counts the doubles decide and returns
    // the end of the others, still in the order of their rows.
    QueuedPoint* settleInDoubles(QueuedPoint* queue, QueuedPoint* end);
    // The same for the points the perturbation stage decides.
    QueuedPoint* settleByPerturbation(QueuedPoint* queue, QueuedPoint* end);
    // Writes the counts of the tried points, tallies what they saved, and
    // keeps the points handed on queued in the order of their rows.
    QueuedPoint* keepHandedOn(QueuedPoint* queue, QueuedPoint* end, int32_t triedPoints, const int32_t* triedAt,
                              const int32_t* decidedAt, std::vector<int32_t>& handedOn, uint64_t& stepsSaved);
    bool runPairs(QueuedPoint* queue, const QueuedPoint* queued, const std::atomic<bool>* cancelled);
    bool runLongOrbits(const std::atomic<bool>* cancelled);
    // True when the orbit at its stop, with value (r, i) after look.n steps,
    // gets count 0: it reached the depth, came back to a value or lies in a
    // proven trap.
    bool endsAtLook(Lane& look, Extended ci, Extended r, Extended i);
    // The count of an orbit whose last step passed the limit.
    int32_t escapedCount(int32_t n, Extended r, Extended i, Extended ci);
    // Runs up to steps steps of the plain loop on the orbit with values
    // (zr, zi); true when it escaped in them and got its count.
    bool escapesWithin(LongOrbit& o, Extended& zr, Extended& zi, int32_t steps);
    // Takes the orbit with values (zr, zi) to its stop and looks at it there
    // for as long as its next stop is less than a chunk away; true when it was
    // settled there.
    bool settledBeforeNextChunk(LongOrbit& o, Extended& zr, Extended& zi);
    void settle(const Lane& look, int32_t count) { counts_[look.row] = count; }

    const PassValues& v_;
    const Extended cr_;
    int32_t* const counts_;
    // The interior shortcut, the cycle traps and the chunks all need the limit to be at least 4.
    const bool exactShortcuts_ = v_.limit >= LowestShortcutLimit;
    const bool chunked_ = v_.limit >= LowestChunkedLimit;
    EngineCounters tally_;
    // Neighbours in a column often share a component, so its last trap is kept.
    CycleTrap trap_;
    std::vector<LongOrbit> longOrbits_;
    ColumnPolicy& policy_ = ColumnPolicy::ofThisThread();
};

bool Column::endsAtLook(Lane& look, Extended ci, Extended r, Extended i)
{
    const int32_t n = look.n;
    if (n == v_.depth) {
        ++tally_.fullDepth;
        policy_.ranToDepth(look.row);
        return true;
    }
    const bool savePoint = look.savesNow();
    if (look.cameBack(r, i)) {
        ++tally_.cycle;
        policy_.caught(look.row, n);
        return true;
    }
    const int64_t proofs = trap_.proofs();
    if (exactShortcuts_ && n >= LongOrbitSteps && trap_.catches(cr_, ci, r, i, n, savePoint)) {
        ++tally_.trap;
        policy_.caught(look.row, n, trap_.proofs() == proofs ? 0 : trap_.period());
        return true;
    }
    return false;
}

int32_t Column::escapedCount(int32_t n, Extended r, Extended i, Extended ci)
{
    if (!ordinary(r, i)) {
        ++tally_.checked;
        return plainCount(cr_, ci, v_);
    }
    ++tally_.escaped;
    return n == v_.depth ? 0 : n;
}

bool Column::run(const std::atomic<bool>* cancelled)
{
    // Kept for the thread's next columns, so that a column allocates nothing.
    thread_local std::vector<QueuedPoint> queue;
    queue.resize(static_cast<size_t>(std::max(v_.height, 0)));
    policy_.beginColumn({v_.dy, v_.ymin, v_.limit, v_.depth, v_.height});
    QueuedPoint* const queued = settleByPerturbation(
        queue.data(), settleInDoubles(queue.data(), queuePoints(v_, cr_, exactShortcuts_, counts_, queue.data(), tally_)));
    if (!runPairs(queue.data(), queued, cancelled) || !runLongOrbits(cancelled))
        return false;
    policy_.endColumn(counts_);
    addToTotals(tally_);
    return true;
}

QueuedPoint* Column::settleInDoubles(QueuedPoint* queue, QueuedPoint* end)
{
    const SimdLevel level = simdLevel();
    const auto points = static_cast<int32_t>(end - queue);
    if (level == SimdLevel::Off || points == 0 || !policy_.doublesTried() || !doublesMayDecide(cr_))
        return end;
    constexpr int32_t Padding = 16;
    // Kept for the thread's next columns, so that a column allocates nothing.
    thread_local std::vector<double> doubles;
    thread_local std::vector<int32_t> tried, decided, handedOn;
    doubles.resize(4 * static_cast<size_t>(points + Padding));
    tried.resize(static_cast<size_t>(points));
    decided.resize(static_cast<size_t>(points));
    // Raw pointers: the counts written below might alias the vectors' own.
    double* const ci = doubles.data();
    double* const budgets = ci + points + Padding;
    int32_t* const triedAt = tried.data();
    const int32_t* const decidedAt = decided.data();
    // Points beside a long orbit go first; the others fill the list from its
    // end. Below a depth of LongOrbitSteps no orbit is long enough for the
    // order to pay.
    const bool longFirst = v_.depth > LongOrbitSteps;
    const bool probing = policy_.probesDoubles();
    int32_t front = 0, back = points;
    handedOn.clear(); // the points that do not try, then those the doubles leave undecided
    if (v_.depth <= ColumnPolicy::DoubleStepBudget && !longFirst && !probing) {
        // Every point tries the depth, in the order of its row.
        for (int32_t k = 0; k < points; ++k) {
            ci[k] = queue[k].ciDouble;
            triedAt[k] = k;
        }
        std::fill(budgets, budgets + points, static_cast<double>(v_.depth));
        front = back = points;
    } else {
        for (int32_t k = 0; k < points; ++k) {
            const int32_t row = queue[k].row;
            const int32_t budget = !probing || policy_.probedRow(row) ? policy_.doubleStepsFor(row) : 0;
            if (budget == 0) {
                handedOn.push_back(k);
                continue;
            }
            const int32_t m = !longFirst || policy_.ranLong(row) ? front++ : --back;
            ci[m] = queue[k].ciDouble;
            budgets[m] = budget;
            triedAt[m] = k;
        }
    }
    if (back > front) {
        std::copy(ci + back, ci + points, ci + front);
        std::copy(budgets + back, budgets + points, budgets + front);
        std::copy(triedAt + back, triedAt + points, triedAt + front);
    }
    const int32_t triedPoints = points - (back - front);
    if (triedPoints == 0 || !policy_.enoughForDoubles(triedPoints))
        return end;
    std::fill(ci + triedPoints, ci + triedPoints + Padding, 0.0);
    std::fill(budgets + triedPoints, budgets + triedPoints + Padding, static_cast<double>(v_.depth));
    const DoubleOrbits orbits{static_cast<double>(cr_), ci, triedPoints, static_cast<double>(v_.limit),
                              static_cast<double>(v_.depth), budgets};
    const uint64_t stepsRun = runDoubleOrbits(level, orbits, decided.data(), budgets + points + Padding);
    tally_.doubleSteps += stepsRun;
    uint64_t stepsSaved = 0;
    QueuedPoint* const kept = keepHandedOn(queue, end, triedPoints, triedAt, decidedAt, handedOn, stepsSaved);
    policy_.doublesRan(stepsRun, stepsSaved);
    return kept;
}

QueuedPoint* Column::keepHandedOn(QueuedPoint* queue, QueuedPoint* end, int32_t triedPoints, const int32_t* triedAt,
                                  const int32_t* decidedAt, std::vector<int32_t>& handedOn, uint64_t& stepsSaved)
{
    // The points decided get their counts; a negative count written here is
    // replaced by the x87 path's. What they saved is the steps the x87 path
    // would have taken for the same counts.
    for (int32_t m = 0; m < triedPoints; ++m) {
        const int32_t k = triedAt[m];
        const int32_t count = decidedAt[m];
        counts_[queue[k].row] = count;
        if (count < 0) [[unlikely]]
            handedOn.push_back(k);
        else
            stepsSaved += static_cast<uint64_t>(count == 0 ? v_.depth : count);
    }
    // Count 0 comes only at the depth; within the budget every point tries
    // the depth anyway, and the next column need not know.
    if (v_.depth > ColumnPolicy::DoubleStepBudget)
        for (int32_t m = 0; m < triedPoints; ++m)
            if (decidedAt[m] == 0)
                policy_.ranToDepthInDoubles(queue[triedAt[m]].row);
    // The points handed on stay queued in the order of their rows: each
    // moves to a place at or before its own, which no later one reads.
    std::sort(handedOn.begin(), handedOn.end());
    QueuedPoint* kept = queue;
    for (const int32_t k : handedOn)
        *kept++ = queue[k];
    tally_.doubles += static_cast<uint64_t>((end - queue) - static_cast<int32_t>(handedOn.size()));
    return kept;
}

QueuedPoint* Column::settleByPerturbation(QueuedPoint* queue, QueuedPoint* end)
{
    const SimdLevel level = simdLevel();
    const auto points = static_cast<int32_t>(end - queue);
    if (level == SimdLevel::Off || points == 0 || !policy_.perturbationTried() || !doublesMayDecide(cr_))
        return end;
    constexpr int32_t Padding = 16;
    // Kept for the thread's next columns, as are the reference and the search for it.
    thread_local std::vector<Extended> ci;
    thread_local std::vector<double> doubles;
    thread_local std::vector<int32_t> tried, decided, handedOn;
    thread_local ReferenceSearch references;
    ci.resize(static_cast<size_t>(points));
    doubles.resize(3 * static_cast<size_t>(points + Padding));
    tried.resize(static_cast<size_t>(points));
    decided.resize(static_cast<size_t>(points));
    double* const budgets = doubles.data();
    int32_t triedPoints = 0;
    handedOn.clear();
    for (int32_t k = 0; k < points; ++k) {
        const int32_t budget = policy_.doubleStepsFor(queue[k].row);
        if (budget == 0) {
            handedOn.push_back(k);
            continue;
        }
        ci[static_cast<size_t>(triedPoints)] = queue[k].ci;
        budgets[triedPoints] = budget;
        tried[static_cast<size_t>(triedPoints++)] = k;
    }
    const ReferenceOrbit* const reference =
        triedPoints > 0 && policy_.enoughForDoubles(triedPoints)
            ? references.forColumn({v_.xmin, v_.dx, v_.ymin, v_.dy, v_.depth}, cr_, ci.data(), triedPoints)
            : nullptr;
    if (!reference)
        return end;
    std::fill(budgets + triedPoints, budgets + triedPoints + Padding, static_cast<double>(v_.depth));
    const PerturbedOrbits orbits{reference, cr_, ci.data(), triedPoints, static_cast<double>(v_.limit),
                                 static_cast<double>(v_.depth), budgets};
    const uint64_t stepsRun = runPerturbedOrbits(level, orbits, decided.data(), budgets + points + Padding);
    tally_.doubleSteps += stepsRun;
    uint64_t stepsSaved = 0;
    QueuedPoint* const kept = keepHandedOn(queue, end, triedPoints, tried.data(), decided.data(), handedOn, stepsSaved);
    policy_.perturbationRan(stepsRun, stepsSaved);
    return kept;
}

// Every queued point starts in the two-orbit kernel, whose every step is
// tested and which hands an escaped orbit's lane to the next point at once;
// an orbit that outlives its first look moves on to the three-orbit kernel
// where it can.
bool Column::runPairs(QueuedPoint* queue, const QueuedPoint* queued, const std::atomic<bool>* cancelled)
{
    const double limit = static_cast<double>(v_.limit); // an integer, so exact
    PairKernel k;
    k.next = queue;
    k.end = queued;
    k.counts = counts_;
    k.depth = v_.depth;
    k.firstStop = std::min(v_.depth, stepsBetweenLooks(0));
    KernelLane* const kernelLanes[2] = {&k.a, &k.b};
    Extended* const zr[2] = {&k.zrA, &k.zrB};
    Extended* const zi[2] = {&k.ziA, &k.ziB};
    // The cycle check of each lane, for the orbit the lane held at its last look.
    Lane lanes[2];
    bool live[2] = {false, false};

    // Finished lanes take the next points; a lane left without one runs a
    // copy of the other's orbit, whose result is ignored.
    const auto refill = [&] {
        for (int l = 0; l < 2; ++l)
            if (!live[l] && k.next != k.end) {
                *kernelLanes[l] = {k.next++, k.steps, k.steps + k.firstStop};
                *zr[l] = 0;
                *zi[l] = 0;
                live[l] = true;
            }
        for (int l = 0; l < 2; ++l)
            if (!live[l] && live[1 - l]) {
                *kernelLanes[l] = *kernelLanes[1 - l];
                *zr[l] = *zr[1 - l];
                *zi[l] = *zi[1 - l];
            }
    };
    const auto finish = [&](int l, int32_t count) {
        counts_[kernelLanes[l]->point->row] = count;
        live[l] = false;
    };

    refill();
    while (live[0] || live[1]) {
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            return false;
        const QueuedPoint* const taken = k.next;
        const int64_t stepsBefore = k.steps;
        runPair(k, cr_, limit);
        // Lanes stay live or ghost through a run, a finished orbit's lane taken over at once.
        tally_.steps += static_cast<uint64_t>((k.steps - stepsBefore) * (live[0] + live[1]));
        tally_.escaped += static_cast<uint64_t>(k.next - taken); // each finished an escaped orbit
        for (int l = 0; l < 2; ++l) {
            if (!live[l])
                continue;
            KernelLane& lane = *kernelLanes[l];
            const auto n = static_cast<int32_t>(k.steps - lane.start);
            const Extended r = *zr[l], i = *zi[l];
            if (l == 0 ? k.escapedA() : k.escapedB()) {
                finish(l, escapedCount(n, r, i, lane.point->ci));
            } else if (!std::isfinite(r) || !std::isfinite(i)) {
                // Stays so for good, so the plain loop's values end up so too;
                // and the kernel takes only finite orbits.
                ++tally_.checked;
                finish(l, NeedsChecking);
            } else if (k.steps < lane.stop) {
                continue; // the kernel stopped for the other lane
            } else {
                Lane& look = lanes[l];
                if (look.row != lane.point->row)
                    look = Lane{lane.point->row};
                look.n = n;
                if (endsAtLook(look, lane.point->ci, r, i)) {
                    finish(l, 0);
                } else if (chunked_ && n >= LongOrbitSteps && v_.depth - n >= ChunkSteps
                           && cr_ * cr_ + lane.point->ci * lane.point->ci < ChunkedParameterSquare) {
                    longOrbits_.push_back(
                        {look, r, i, lane.point->ci, n + std::min(v_.depth - n, chunkedStepsBetweenLooks(n))});
                    live[l] = false;
                } else {
                    // Early looks are skipped in a column where the cycle check has found nothing so far.
                    lane.stop = k.steps + stepsToNextLook(n, v_.depth, ColumnPolicy::skipsEarlyLooks(tally_.cycle, k.next - queue));
                }
            }
        }
        refill();
    }
    return true;
}

bool Column::escapesWithin(LongOrbit& o, Extended& zr, Extended& zi, int32_t steps)
{
    const Continued c = continueOrbit(zr, zi, cr_, o.ci, v_.limit, steps);
    tally_.steps += static_cast<uint64_t>(c.steps);
    o.look.n += c.steps;
    if (c.escaped)
        settle(o.look, escapedCount(o.look.n, zr, zi, o.ci));
    return c.escaped;
}

bool Column::settledBeforeNextChunk(LongOrbit& o, Extended& zr, Extended& zi)
{
    for (;;) {
        const int32_t left = o.stop - o.look.n;
        if (left >= ChunkSteps)
            return false;
        if (left > 0 && escapesWithin(o, zr, zi, left))
            return true;
        if (endsAtLook(o.look, o.ci, zr, zi)) {
            settle(o.look, 0);
            return true;
        }
        o.stop = o.look.n + std::min(v_.depth - o.look.n, chunkedStepsBetweenLooks(o.look.n));
    }
}

// The orbits that outlived their first looks, three at a time in chunks; a
// lane without an orbit runs a copy of another, whose result is ignored.
bool Column::runLongOrbits(const std::atomic<bool>* cancelled)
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
        chunks = runTriple(k, cr_, chunks);
        const auto advanced = static_cast<int32_t>(chunks * ChunkSteps);
        tally_.steps += static_cast<uint64_t>(advanced * live);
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

EngineCounters engineCounters()
{
    const std::lock_guard lock(totalsMutex);
    return totals;
}

void resetEngineCounters()
{
    const std::lock_guard lock(totalsMutex);
    totals = {};
}

int32_t computeColumn(const PassValues& v, int32_t i, int32_t* colours, std::exception_ptr& error,
                      const std::atomic<bool>* cancelled)
{
    Column column(v, i * v.dx + v.xmin, colours);
    if (!column.run(cancelled))
        return 0;
    // The rows between two that need checking are coloured in one loop
    // without a branch, which the compiler turns into vector code.
    const auto colour = [&](int32_t count) { return colourValue(count, v.multiplier); };
    int32_t* const end = colours + std::max(v.height, 0);
    for (int32_t* row = colours;;) {
        int32_t* const unchecked = column.someChecked() ? std::find(row, end, NeedsChecking) : end;
        std::transform(row, unchecked, row, colour);
        if (unchecked == end)
            return v.height;
        const auto j = static_cast<int32_t>(unchecked - colours);
        try {
            const Extended checkedCr = checked::add(checked::mul(i, v.dx), v.xmin);
            const Extended checkedCi = checked::add(checked::mul(j, v.dy), v.ymin);
            *unchecked = checkedIterationCount(checkedCr, checkedCi, v.limit, v.depth);
        } catch (...) {
            error = std::current_exception();
            return j;
        }
        row = unchecked; // its count is coloured with those that follow
    }
}
