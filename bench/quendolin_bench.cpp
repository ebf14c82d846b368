// SPDX-License-Identifier: MIT
// Renders pictures through the engine with a host that has no window, and
// compares the engine with the plain single-threaded loop.
#include "counters.h"
#include "engine_view.h"
#include "double_path.h"
#include "fp_environment.h"
#include "reference.h"
#include "render.h"
#include "scaling.h"
#include "workloads.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

struct Timing {
    double seconds;
    uint64_t checksum;
    int runs = 1;
};

// The render returns the picture, or a reference to one that outlives the timing.
template <class Render>
Timing timed(const Render& render)
{
    const auto start = std::chrono::steady_clock::now();
    const Bitmap& bitmap = render();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return {elapsed.count(), checksum(bitmap)};
}

// A short render is timed several times and its fastest run counts, so that
// runs slowed by the machine do not decide a ratio (on a shared machine such
// spells last for several runs of a short render); every run must give the
// same picture, or the checksum shows that they differ.
template <class Render>
Timing timedFastest(const Render& render)
{
    constexpr int MaxRuns = 15;
    constexpr double Budget = 2.0;
    Timing best = timed(render);
    double spent = best.seconds;
    while (best.runs < MaxRuns && spent < Budget) {
        const Timing t = timed(render);
        spent += t.seconds;
        ++best.runs;
        best.seconds = std::min(best.seconds, t.seconds);
        if (t.checksum != best.checksum)
            best.checksum = 0;
    }
    return best;
}

// The plain loop's steps when known (0 otherwise), and the steps the engine took.
void report(const char* label, const Timing& t, uint64_t iterations, uint64_t executed, uint64_t doubleSteps = 0)
{
    std::printf("%s\n", label);
    if (t.runs > 1)
        std::printf("  wall time: %.4f s (fastest of %d runs)\n", t.seconds, t.runs);
    else
        std::printf("  wall time: %.4f s\n", t.seconds);
    if (iterations) {
        std::printf("  iterations: %" PRIu64 "\n", iterations);
        std::printf("  iterations per second: %.4g\n", static_cast<double>(iterations) / t.seconds);
    }
    if (executed) {
        std::printf("  steps executed: %" PRIu64 "\n", executed);
        std::printf("  steps executed per second: %.4g\n", static_cast<double>(executed) / t.seconds);
    }
    if (doubleSteps)
        std::printf("  steps in doubles: %" PRIu64 "\n", doubleSteps);
    std::printf("checksum: %016" PRIx64 "\n", t.checksum);
}

double percent(uint64_t part, uint64_t whole) { return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0; }

void reportSettled(const EngineCounters& c)
{
    const uint64_t all = c.points();
    std::printf("  points settled by the interior shortcut %.2f%%, doubles %.2f%%, cycle check %.2f%%, cycle trap %.2f%%, escape %.2f%%, "
                "full depth %.2f%%",
                percent(c.shortcut, all), percent(c.doubles, all), percent(c.cycle, all), percent(c.trap, all), percent(c.escaped, all),
                percent(c.fullDepth, all));
    if (c.checked)
        std::printf(", checked loop %.2f%%", percent(c.checked, all));
    std::printf("\n");
}

// Renders with the engine; counters receives how the points of its last run were settled.
Timing timedEngine(EngineView& view, EngineCounters& counters, bool fastest)
{
    const auto render = [&]() -> const Bitmap& {
        resetEngineCounters();
        return view.render();
    };
    const Timing t = fastest ? timedFastest(render) : timed(render);
    counters = engineCounters();
    return t;
}

void runOne(const Workload& w, int repeat, bool count)
{
    uint64_t iterations = 0;
    if (count)
        renderReference(w.params, w.width, w.height, w.scheme, &iterations);
    EngineView view(w);
    for (int r = 0; r < repeat; ++r) {
        const std::string label = "run " + std::to_string(r + 1) + "/" + std::to_string(repeat) + ": engine, "
                                  + std::to_string(w.width) + " x " + std::to_string(w.height);
        EngineCounters counters;
        const Timing t = timedEngine(view, counters, false);
        report(label.c_str(), t, iterations, counters.steps, counters.doubleSteps);
        reportSettled(counters);
    }
}

int runWorkloads(const std::vector<Workload>& workloads, int32_t threads)
{
    bool allEqual = true;
    for (const Workload& w : workloads) {
        std::printf("== %s: %d x %d, depth %d, limit %d, scheme %d\n", w.name.c_str(), w.width, w.height,
                    w.params.IterationDepth, w.params.EscapeLimit, w.scheme);
        uint64_t iterations = 0;
        const Timing plain = timedFastest([&] {
            iterations = 0;
            return renderReference(w.params, w.width, w.height, w.scheme, &iterations);
        });
        report("plain loop", plain, iterations, 0);
        for (const int32_t count : {1, threads}) {
            setRenderThreads(count);
            EngineCounters counters;
            EngineView view(w);
            const Timing engine = timedEngine(view, counters, true);
            const std::string label = "engine, " + std::to_string(count) + (count == 1 ? " thread" : " threads");
            report(label.c_str(), engine, 0, counters.steps, counters.doubleSteps);
            reportSettled(counters);
            std::printf("  speed ratio to plain loop: %.3f\n", plain.seconds / engine.seconds);
            if (engine.checksum != plain.checksum) {
                std::printf("  CHECKSUMS DIFFER\n");
                allEqual = false;
            }
        }
    }
    return allEqual ? 0 : 1;
}

[[noreturn]] void usage()
{
    std::fprintf(stderr,
                 "usage: quendolin-bench --size W H --region XMIN XMAX YMIN YMAX --limit L --depth D --scheme S\n"
                 "                       [--threads N] [--repeat R] [--count]\n"
                 "       quendolin-bench --workload NAME [--threads N] [--repeat R] [--count]\n"
                 "       quendolin-bench --workloads [--workload NAME] [--threads N]\n"
                 "       quendolin-bench --scaling [--workload NAME] [--threads N] [--rounds R]\n"
                 "QUENDOLIN_SIMD=avx512|avx2|off chooses the engine's vector instructions.\n");
    std::exit(2);
}

long long integerArgument(const char* text)
{
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (errno || end == text || *end)
        usage();
    return value;
}

Extended realArgument(const char* text)
{
    char* end = nullptr;
    errno = 0;
    const Extended value = std::strtold(text, &end); // the C locale: a point as separator
    if (end == text || *end)
        usage();
    return value;
}

} // namespace

int main(int argc, char** argv)
{
    // The region read from the arguments, and whatever the tool computes
    // itself, in the arithmetic the engine assumes.
    useEngineFpEnvironment();
    if (const char* name = std::getenv("QUENDOLIN_SIMD")) {
        SimdLevel level;
        if (!simdLevelFromName(name, level))
            usage();
        setSimdLevel(level);
    }
    Workload w{"custom", 544, 500, DefaultViewParams, InitialColourScheme};
    int repeat = 1;
    int32_t threads = renderThreads();
    bool workloads = false, scaling = false, count = false;
    int rounds = 3, timedRenders = 0;
    std::vector<Workload> chosen = standardWorkloads();
    const auto need = [&](int i, int count) {
        if (i + count >= argc)
            usage();
    };
    // The value after option i, a count of at least 1.
    const auto positive = [&](int& i) {
        need(i, 1);
        const long long value = integerArgument(argv[++i]);
        if (value < 1 || value > std::numeric_limits<int32_t>::max())
            usage();
        return static_cast<int32_t>(value);
    };
    for (int i = 1; i < argc; ++i) {
        const char* option = argv[i];
        if (!std::strcmp(option, "--workloads")) {
            workloads = true;
        } else if (!std::strcmp(option, "--scaling")) {
            scaling = true;
        } else if (!std::strcmp(option, "--workload")) {
            need(i, 1);
            const std::string name = argv[++i];
            std::erase_if(chosen, [&](const Workload& c) { return c.name != name; });
            if (chosen.empty())
                usage();
            w = chosen.front();
        } else if (!std::strcmp(option, "--rounds")) {
            rounds = positive(i);
        } else if (!std::strcmp(option, "--timed-renders")) {
            timedRenders = positive(i);
        } else if (!std::strcmp(option, "--count")) {
            count = true;
        } else if (!std::strcmp(option, "--size")) {
            need(i, 2);
            w.width = static_cast<int32_t>(integerArgument(argv[++i]));
            w.height = static_cast<int32_t>(integerArgument(argv[++i]));
        } else if (!std::strcmp(option, "--region")) {
            need(i, 4);
            w.params.xmin = realArgument(argv[++i]);
            w.params.xmax = realArgument(argv[++i]);
            w.params.ymin = realArgument(argv[++i]);
            w.params.ymax = realArgument(argv[++i]);
        } else if (!std::strcmp(option, "--limit")) {
            need(i, 1);
            w.params.EscapeLimit = static_cast<int32_t>(integerArgument(argv[++i]));
        } else if (!std::strcmp(option, "--depth")) {
            need(i, 1);
            w.params.IterationDepth = static_cast<int32_t>(integerArgument(argv[++i]));
        } else if (!std::strcmp(option, "--scheme")) {
            need(i, 1);
            w.scheme = static_cast<int32_t>(integerArgument(argv[++i]));
        } else if (!std::strcmp(option, "--threads")) {
            threads = positive(i);
        } else if (!std::strcmp(option, "--repeat")) {
            need(i, 1);
            repeat = static_cast<int>(integerArgument(argv[++i]));
        } else {
            usage();
        }
    }
    if (timedRenders)
        return runTimedRenders(w, threads, timedRenders);
    std::printf("SIMD level: %s\n", simdLevelName(simdLevel()));
    if (scaling)
        return runScaling(chosen, threads, rounds);
    if (workloads)
        return runWorkloads(chosen, threads);
    setRenderThreads(threads);
    try {
        runOne(w, repeat, count);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
