// SPDX-License-Identifier: MIT
#include "counters.h"
#include "cycle_trap.h"
#include "double_path.h"
#include "interior.h"
#include "kernel.h"
#include "lane.h"
#include "look_schedule.h"
#include "pair_kernel.h"
#include "render.h"
#include "triple_kernel.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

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

// An orbit in doubles that neither escaped nor was left in doubt after this
// many steps most likely belongs to the set; the x87 path with its cycle check
// and traps takes it from its first step.
constexpr int32_t DoubleStepBudget = 1024;

// What the points of the thread's last column took, by row: the count of an
// escaped orbit, the depth for one that ran to it in x87 code and
// DoublesToDepth for one that did so in doubles, minus the steps it cost the
// x87 path to catch one in a cycle or trap, and 0 for one inside by the
// shortcut. Its columns come in order, each one or a few to the right of the
// last, and a point mostly shares its fate with its neighbour there.
thread_local std::vector<int32_t> lastColumnSteps;
constexpr int32_t Unknown = std::numeric_limits<int32_t>::min(); // no such row, or no count yet
// Below minus the steps of any caught orbit, which are at most MostCaughtSteps.
constexpr int32_t DoublesToDepth = Unknown + 1;
constexpr int32_t MostCaughtSteps = std::numeric_limits<int32_t>::max() - 1;
// Counts the thread's columns, to choose the rows that try the x87 path again.
thread_local uint32_t columnsOfThread = 0;

// The neighbours of a column's rows in the thread's last column, taken once
// per column: each use of the thread-local vector would ask for it again.
class Neighbours {
public:
    Neighbours()
        : steps_(lastColumnSteps.data()), rows_(lastColumnSteps.size()), probedRows_(columnsOfThread % ProbeEvery)
    {
    }

    // The steps a point tries in doubles, from how its neighbour ended.
    // Where the depth is within the budget, every point tries the depth. Up
    // to ShallowDepth, every point tries the depth too, which the doubles
    // reach at about a quarter of the x87 path's cost per step, but for
    // those the x87 path most likely settles sooner: beside a cycle or trap
    // that cost it less than a quarter of the depth, or beside a point inside
    // by the shortcut; and a row beside an orbit that ran to the depth in
    // doubles tries the x87 path now and then (probed), to learn whether it
    // would find a cycle sooner. Deeper, a point beside a cycle,
    // a trap, a point inside or one that ran to the depth in doubles tries
    // none, as the doubles would often run to the depth where the x87 path
    // finds the cycle early; beside a late escape or one that ran to the
    // depth in x87 code, twice its count; else the budget.
    int32_t doubleStepsFor(int32_t row, int32_t depth) const
    {
        if (depth <= DoubleStepBudget)
            return depth;
        const int32_t neighbour = stepsAt(row);
        if (depth <= ShallowDepth) {
            if (neighbour == 0 || caughtCheaply(neighbour, depth))
                return 0;
            return neighbour == DoublesToDepth && probed(row, depth) ? 0 : depth;
        }
        if (neighbour == Unknown)
            return DoubleStepBudget;
        if (neighbour <= 0)
            return 0;
        if (neighbour > DoubleStepBudget / 2)
            return neighbour < depth / 2 ? 2 * neighbour : depth;
        return DoubleStepBudget;
    }

    // Whether the point's neighbour ran long: beyond most escapes, to the
    // depth, or into a cycle.
    bool ranLong(int32_t row) const
    {
        constexpr int32_t LongOrbit = 128;
        const int32_t neighbour = stepsAt(row);
        return neighbour != Unknown && (neighbour <= 0 || neighbour >= LongOrbit);
    }

private:
    // Whether the row beside an orbit that ran to the depth in doubles tries
    // the x87 path: where a row next to it was caught cheaply there, so that
    // a region where the x87 path is cheap spreads row by row, and in one row
    // in ProbeEvery of each column, so that such a region is found at all.
    // Each probe of a slow orbit costs about four runs in doubles.
    bool probed(int32_t row, int32_t depth) const
    {
        return static_cast<uint32_t>(row) % ProbeEvery == probedRows_ || caughtCheaply(stepsAt(row - 1), depth)
               || caughtCheaply(stepsAt(row + 1), depth);
    }

    // Whether the x87 path caught the orbit in a cycle or trap for fewer
    // steps than a quarter of the depth.
    static bool caughtCheaply(int32_t steps, int32_t depth)
    {
        const bool caught = steps < 0 && steps != Unknown && steps != DoublesToDepth;
        return caught && depth > -int64_t{steps} * X87StepsPerDoubleStep;
    }

    // An x87 step on the path with the cycle check costs about four in doubles.
    static constexpr int32_t X87StepsPerDoubleStep = 4;
    static constexpr uint32_t ProbeEvery = 32;
    static constexpr int32_t ShallowDepth = 8 * DoubleStepBudget;

    // Unknown where the last column had no such row.
    int32_t stepsAt(int32_t row) const
    {
        const auto r = static_cast<size_t>(row);
        return r < rows_ ? steps_[r] : Unknown;
    }

    const int32_t* const steps_;
    const size_t rows_;
    const uint32_t probedRows_;
};

// Whether the column's orbits in doubles are worth a try and the argument in
// double_kernel.h holds for them: MXCSR rounds to nearest and keeps
// subnormals, cr is well inside the doubles' range, and (while guarded) the
// rows lie further apart than the doubles' rounding of c could blur.
bool doublesMayDecide(const PassValues& v, Extended cr, Extended firstCi, Extended lastCi)
{
    const double r = std::fabs(static_cast<double>(cr));
    if (!(r < 1e300))
        return false;
    const double size =
        std::max({r, std::fabs(static_cast<double>(firstCi)), std::fabs(static_cast<double>(lastCi))});
    return !doublePathGuard() || std::fabs(static_cast<double>(v.dy)) >= GuardedSpacing * size;
}

// Looks between chunks come at whole chunks.
int32_t chunkedStepsBetweenLooks(int32_t n) { return stepsBetweenLooks(n) / ChunkSteps * ChunkSteps; }

// How the rows of a column ended, where the counts do not say it.
struct RowEnds {
    // Rows whose orbits ran to the depth in x87 code without coming back or
    // falling into a trap, and those that ran to it in doubles.
    std::vector<int32_t> ranToDepth, doublesToDepth;
    // Rows whose orbits the x87 path caught in a cycle or trap, with what it
    // cost them in steps: those taken, and for a new trap ProofStepsPerPeriod
    // steps for each step of its period, about what its proof and the looks
    // that failed before it cost, as measured on views near the boundary.
    struct Caught {
        int32_t row, steps;
    };
    std::vector<Caught> caught;
    static constexpr int32_t ProofStepsPerPeriod = 160;

    // Empty for the thread's next column.
    static RowEnds& ofThisThread()
    {
        thread_local RowEnds ends;
        ends.ranToDepth.clear();
        ends.doublesToDepth.clear();
        ends.caught.clear();
        return ends;
    }
};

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
    // How its rows ended, in the thread's lists, so that a column allocates nothing.
    RowEnds& ends_ = RowEnds::ofThisThread();
};

bool Column::endsAtLook(Lane& look, Extended ci, Extended r, Extended i)
{
    const int32_t n = look.n;
    if (n == v_.depth) {
        ++tally_.fullDepth;
        ends_.ranToDepth.push_back(look.row);
        return true;
    }
    const bool savePoint = look.savesNow();
    if (look.cameBack(r, i)) {
        ++tally_.cycle;
        ends_.caught.push_back({look.row, n});
        return true;
    }
    const int64_t proofs = trap_.proofs();
    if (exactShortcuts_ && n >= LongOrbitSteps && trap_.catches(cr_, ci, r, i, n, savePoint)) {
        ++tally_.trap;
        const int64_t cost = trap_.proofs() == proofs ? n : int64_t{n} + RowEnds::ProofStepsPerPeriod * trap_.period();
        ends_.caught.push_back({look.row, static_cast<int32_t>(std::min<int64_t>(cost, MostCaughtSteps))});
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
    QueuedPoint* const queued =
        settleInDoubles(queue.data(), queuePoints(v_, cr_, exactShortcuts_, counts_, queue.data(), tally_));
    if (!runPairs(queue.data(), queued, cancelled) || !runLongOrbits(cancelled))
        return false;
    const auto height = static_cast<size_t>(std::max(v_.height, 0));
    // The only negative counts left are those of rows that need checking.
    lastColumnSteps.assign(counts_, counts_ + height);
    if (someChecked())
        std::replace(lastColumnSteps.begin(), lastColumnSteps.end(), NeedsChecking, Unknown);
    for (const int32_t row : ends_.ranToDepth)
        lastColumnSteps[static_cast<size_t>(row)] = v_.depth;
    for (const int32_t row : ends_.doublesToDepth)
        lastColumnSteps[static_cast<size_t>(row)] = DoublesToDepth;
    for (const RowEnds::Caught& c : ends_.caught)
        lastColumnSteps[static_cast<size_t>(c.row)] = -c.steps;
    ++columnsOfThread;
    addToTotals(tally_);
    return true;
}

QueuedPoint* Column::settleInDoubles(QueuedPoint* queue, QueuedPoint* end)
{
    const SimdLevel level = simdLevel();
    const auto points = static_cast<int32_t>(end - queue);
    if (level == SimdLevel::Off || points == 0 || !doublesMayDecide(v_, cr_, queue->ci, end[-1].ci))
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
    // Only a matter of speed: every count the doubles give is exact.
    // Points beside a long orbit go first, so that the column does not end
    // with a few long orbits running and the other lanes idle; the others
    // fill the list from its end. Below a depth of LongOrbitSteps no orbit is
    // long enough for the order to pay.
    const Neighbours neighbours;
    const bool longFirst = v_.depth > LongOrbitSteps;
    int32_t front = 0, back = points;
    handedOn.clear(); // the points that do not try, then those the doubles leave undecided
    if (v_.depth <= DoubleStepBudget && !longFirst) {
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
            const int32_t budget = neighbours.doubleStepsFor(row, v_.depth);
            if (budget == 0) {
                handedOn.push_back(k);
                continue;
            }
            const int32_t m = !longFirst || neighbours.ranLong(row) ? front++ : --back;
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
    // A column where few of its points are worth a try (the others inside by
    // the shortcut or beside a cycle) would leave most lanes idle while its
    // longest orbits run, and the vector instructions slow the core's clock
    // for a while, which costs the column's x87 work more than the doubles win.
    constexpr int32_t FewPoints = 64;
    if (triedPoints < FewPoints && 4 * triedPoints < v_.height)
        return end;
    std::fill(ci + triedPoints, ci + triedPoints + Padding, 0.0);
    std::fill(budgets + triedPoints, budgets + triedPoints + Padding, static_cast<double>(v_.depth));
    const DoubleOrbits orbits{static_cast<double>(cr_), ci, triedPoints, static_cast<double>(v_.limit),
                              static_cast<double>(v_.depth), budgets};
    tally_.doubleSteps += runDoubleOrbits(level, orbits, decided.data(), budgets + points + Padding);
    // The points the doubles decided get their counts; a negative count
    // written here is replaced by the x87 path's. The doubles leave few
    // undecided, so a branch costs less than a pass over every point.
    for (int32_t m = 0; m < triedPoints; ++m) {
        const int32_t k = triedAt[m];
        counts_[queue[k].row] = decidedAt[m];
        if (decidedAt[m] < 0) [[unlikely]]
            handedOn.push_back(k);
    }
    // The doubles give count 0 only at the depth; within the budget every
    // point tries the depth anyway, and the next column need not know.
    if (v_.depth > DoubleStepBudget)
        for (int32_t m = 0; m < triedPoints; ++m)
            if (decidedAt[m] == 0)
                ends_.doublesToDepth.push_back(queue[triedAt[m]].row);
    // The points handed on stay queued in the order of their rows: each
    // moves to a place at or before its own, which no later one reads.
    std::sort(handedOn.begin(), handedOn.end());
    QueuedPoint* kept = queue;
    for (const int32_t k : handedOn)
        *kept++ = queue[k];
    tally_.doubles += static_cast<uint64_t>(points - static_cast<int32_t>(handedOn.size()));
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
                    lane.stop = k.steps + stepsToNextLook(n, v_.depth, tally_.cycle == 0 && k.next - queue > 16);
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
