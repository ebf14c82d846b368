// SPDX-License-Identifier: MIT
// Checks that points the interior shortcut accepts never escape under the
// exact loop, and measures what margins of the shortcut leave to the loop.
#include "fp_environment.h"
#include "interior.h"
#include "interior_check.h"
#include "workloads.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Points of the view's grid, computed as the render pass computes them, that
// lie in the cardioid or the period-2 bulb, and the share of those that each
// margin leaves to the loop.
void printMarginCosts()
{
    const Extended margins[] = {1e-2L, 1e-3L, 1e-4L, 1e-5L, 1e-6L, 1e-7L};
    std::printf("share of cardioid and bulb points left to the loop, by margin\n%-14s %10s", "workload", "interior");
    for (const Extended m : margins)
        std::printf(" %9.0Le", m);
    std::printf("\n");
    for (const Workload& w : standardWorkloads()) {
        const Extended dx = (w.params.xmax - w.params.xmin) / w.width;
        const Extended dy = (w.params.ymax - w.params.ymin) / w.height;
        uint64_t inside = 0, left[std::size(margins)] = {};
        for (int32_t i = 0; i < w.width; ++i)
            for (int32_t j = 0; j < w.height; ++j) {
                const Extended cr = i * dx + w.params.xmin, ci = j * dy + w.params.ymin;
                // A margin of 0 takes in the whole cardioid and bulb, the base the shares are
                // measured against.
                if (!insideByMargin(cr, ci, 0))
                    continue;
                ++inside;
                // Counts the points that margin k turns away although they are inside: 30 of 2000
                // print as 1.5000%.
                for (size_t k = 0; k < std::size(margins); ++k)
                    left[k] += !insideByMargin(cr, ci, margins[k]);
            }
        std::printf("%-14s %10" PRIu64, w.name.c_str(), inside);
        for (const uint64_t l : left)
            std::printf(" %8.4f%%", inside ? 100.0 * static_cast<double>(l) / static_cast<double>(inside) : 0.0);
        std::printf("\n");
    }
}

// Shares of the points per edge, summing to 1.
constexpr double EdgeShare[EdgeCount] = {0.25, 0.25, 0.1, 0.2, 0.1, 0.1};

// Sends random candidates for each edge through iterateCandidates and returns 1 if any escaped,
// else 0, which main passes on as the exit status. An escape is printed but does not stop the run,
// so one run shows them all.
int verify(uint64_t points, int32_t depth, Extended margin, uint64_t seed, bool trap)
{
    std::printf("margin %.3Le, %" PRIu64 " points, depth %d, escape limit 4, seed %" PRIu64 ", %s\n", margin, points,
                depth, seed, trap ? "stop in the proven trap or on a bitwise cycle" : "stop on a bitwise cycle only");
    std::printf("%-22s %9s %8s %9s %9s %9s %10s %10s\n", "edge", "points", "escaped", "cycle", "trapped", "depth",
                "mean steps", "max steps");
    // One generator serves the edges in turn, so changing the number of points also shifts the
    // draws of the edges after the first.
    std::mt19937_64 random(seed);
    const auto start = std::chrono::steady_clock::now();
    uint64_t escapedTotal = 0;
    for (int e = 0; e < EdgeCount; ++e) {
        const auto edge = static_cast<Edge>(e);
        // Each share is rounded on its own, so the counts need not add up to points: 10 points
        // give 3, 3, 1, 2, 1 and 1, which is 11.
        const auto count = static_cast<uint64_t>(static_cast<double>(points) * EdgeShare[e] + 0.5);
        // Indexed by Verdict value: entry 0 is read as escaped and the four are printed in the
        // order of the heading, so the enumeration must keep that order.
        uint64_t verdicts[4] = {}, steps = 0;
        int32_t most = 0;
        std::vector<Candidate> batch;
        std::vector<Outcome> outcomes;
        // Batches hold up to 4096 points and the last one the remainder: a count of 10000 runs as
        // 4096, 4096 and 1808. The step reads the size that the body has just set.
        for (uint64_t done = 0; done < count; done += batch.size()) {
            batch.resize(std::min<uint64_t>(count - done, 4096));
            for (Candidate& c : batch)
                c = candidateNear(edge, margin, random);
            outcomes.resize(batch.size());
            iterateCandidates(batch.data(), outcomes.data(), batch.size(), depth, trap);
            for (size_t k = 0; k < batch.size(); ++k) {
                const Outcome& o = outcomes[k];
                ++verdicts[static_cast<int>(o.verdict)];
                steps += static_cast<uint64_t>(o.steps);
                most = std::max(most, o.steps);
                // Printed with 21 significant digits, enough to read an 80-bit extended value back
                // exactly and run the point again.
                if (o.verdict == Verdict::Escaped)
                    std::printf("ESCAPED: c = %.21Lg %+.21Lg i after %d steps\n", batch[k].cr, batch[k].ci, o.steps);
            }
        }
        escapedTotal += verdicts[0];
        std::printf("%-22s %9" PRIu64 " %8" PRIu64 " %9" PRIu64 " %9" PRIu64 " %9" PRIu64 " %10.0f %10d\n",
                    edgeName(edge), count, verdicts[0], verdicts[1], verdicts[2], verdicts[3],
                    count ? static_cast<double>(steps) / static_cast<double>(count) : 0.0, most);
        std::fflush(stdout);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%s: %" PRIu64 " escaped, %.1f s\n", escapedTotal ? "FAILED" : "passed", escapedTotal,
                elapsed.count());
    return escapedTotal ? 1 : 0;
}

// Exit status 2 keeps a bad command line apart from verify's 1 for an escaped point.
[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: quendolin-verify-interior [--points N] [--depth D] [--margin M] [--seed S] [--no-trap]\n"
                         "       quendolin-verify-interior --margins\n");
    std::exit(2);
}

} // namespace

int main(int argc, char** argv)
{
    // The checks and the points they read, margins included, in the arithmetic the engine assumes.
    useEngineFpEnvironment();
    uint64_t points = 2'000'000, seed = 1;
    long depth = 1'000'000;
    Extended margin = InteriorMargin;
    bool trap = true;
    for (int i = 1; i < argc; ++i) {
        const char* option = argv[i];
        // An option that needs a value but comes last matches no branch and ends in usage().
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(option, "--margins")) {
            printMarginCosts();
            return 0;
        } else if (!std::strcmp(option, "--no-trap")) {
            trap = false;
        } else if (!std::strcmp(option, "--points") && hasValue) {
            points = std::strtoull(argv[++i], nullptr, 10);
        } else if (!std::strcmp(option, "--depth") && hasValue) {
            // Read as a long so that the range test below can refuse 5000000000 before the cast to
            // int32_t would cut it.
            depth = std::strtol(argv[++i], nullptr, 10);
        } else if (!std::strcmp(option, "--margin") && hasValue) {
            // strtold accepts "nan", which fails both comparisons below; the negated test
            // therefore sends it to usage().
            margin = std::strtold(argv[++i], nullptr);
        } else if (!std::strcmp(option, "--seed") && hasValue) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else {
            usage();
        }
    }
    // The trap disks rest on a margin far above 1e-8.
    if (depth < 1 || depth > INT32_MAX || !(margin >= 1e-7L && margin < 0.5L))
        usage();
    return verify(points, static_cast<int32_t>(depth), margin, seed, trap);
}
