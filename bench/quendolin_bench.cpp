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
#include <cmath>
#include <ctime>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Wall time, and the CPU time (user and system) of the whole process: for a
// render on one thread the CPU time is what the machine's other work cannot
// inflate by taking the core away.
struct Timing {
    double seconds;
    double cpuSeconds;
    uint64_t checksum;
    // Renders behind the two times; above 1 they are the minima that timedFastest picked.
    int runs = 1;
};

// Only the difference between two readings is used. 2 s and 500000000 ns give 2.5.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The render returns the picture, or a reference to one that outlives the timing.
template <class Render>
Timing timed(const Render& render)
{
    const double cpuStart = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    // The reference also keeps a picture returned by value alive until its checksum has been
    // taken.
    const Bitmap& bitmap = render();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double cpu = processCpuSeconds() - cpuStart;
    // Both clocks have been read by now, so hashing the pixels is not part of either time.
    return {elapsed.count(), cpu, checksum(bitmap)};
}

// A short render is timed several times and its fastest run counts, so that
// runs slowed by the machine do not decide a ratio (on a shared machine such
// spells last for several runs of a short render); every run must give the
// same picture, or the checksum shows that they differ.
template <class Render>
Timing timedFastest(const Render& render)
{
    // Whichever is reached first ends the repeats: a render of 0.01 s runs 15 times, one of 0.6 s
    // four times (1.8 s is still under the budget), one of 3 s just once. The budget counts wall
    // time.
    constexpr int MaxRuns = 15;
    constexpr double Budget = 2.0;
    Timing best = timed(render);
    double spent = best.seconds;
    while (best.runs < MaxRuns && spent < Budget) {
        const Timing t = timed(render);
        spent += t.seconds;
        ++best.runs;
        // The two minima are taken separately, so the wall time and the CPU time may come from
        // different runs.
        best.seconds = std::min(best.seconds, t.seconds);
        best.cpuSeconds = std::min(best.cpuSeconds, t.cpuSeconds);
        // Zero marks runs that disagree. The mark stays, because later runs are compared with the
        // zero, and the callers' comparison with the plain loop's checksum then reports the
        // difference.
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
        std::printf("  wall time: %.4f s, CPU time: %.4f s (fastest of %d runs)\n", t.seconds, t.cpuSeconds, t.runs);
    else
        std::printf("  wall time: %.4f s, CPU time: %.4f s\n", t.seconds, t.cpuSeconds);
    // A zero count means that the caller has no figure, and its lines are left out. The rates
    // divide by wall time, so with several threads they are the rate of all threads together.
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

double percent(uint64_t part, uint64_t whole)
{
    // With no points counted the share is 0 instead of a division by zero.
    return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

void reportSettled(const EngineCounters& c)
{
    const uint64_t all = c.points();
    std::printf("  points settled by the interior shortcut %.2f%%, doubles %.2f%%, perturbation %.2f%%, "
                "cycle check %.2f%%, cycle trap %.2f%%, escape %.2f%%, full depth %.2f%%",
                percent(c.shortcut, all), percent(c.doubles, all), percent(c.perturbation, all),
                percent(c.cycle, all), percent(c.trap, all), percent(c.escaped, all), percent(c.fullDepth, all));
    // Printed only when some points were settled this way, which keeps the usual line shorter.
    if (c.checked)
        std::printf(", checked loop %.2f%%", percent(c.checked, all));
    std::printf("\n");
}

// Renders with the engine; counters receives how the points of its last run were settled.
Timing timedEngine(EngineView& view, EngineCounters& counters, bool fastest)
{
    // The return type is spelled out because a plain lambda would return the bitmap by value, and
    // copying it would count as render time.
    const auto render = [&]() -> const Bitmap& {
        // Reset before each render, so the counters never add up over the repeats of timedFastest.
        resetEngineCounters();
        return view.render();
    };
    const Timing t = fastest ? timedFastest(render) : timed(render);
    // After several runs these are the counts of the last one, while the times are those of the
    // fastest.
    counters = engineCounters();
    return t;
}

void runOne(const Workload& w, int repeat, bool count)
{
    // Stays 0 without a count, which makes report leave out the plain loop's iteration lines.
    uint64_t iterations = 0;
    if (count)
        renderReference(w.params, w.width, w.height, w.scheme, &iterations);
    // One view serves all repeats, so from the second run on the engine draws into memory it
    // already holds; the first run can therefore be slower.
    EngineView view(w);
    for (int r = 0; r < repeat; ++r) {
        const std::string label = "run " + std::to_string(r + 1) + "/" + std::to_string(repeat) + ": engine, "
                                  + std::to_string(w.width) + " x " + std::to_string(w.height);
        // Filled anew by timedEngine on each run, so every report stands for its own run.
        EngineCounters counters;
        const Timing t = timedEngine(view, counters, false);
        report(label.c_str(), t, iterations, counters.steps, counters.doubleSteps);
        reportSettled(counters);
    }
}

[[noreturn]] void usage()
{
    std::fprintf(stderr,
                 "usage: quendolin-bench --size W H --region XMIN XMAX YMIN YMAX --limit L --depth D --scheme S\n"
                 "                       [--threads N] [--repeat R] [--count]\n"
                 "       quendolin-bench --workload NAME [--threads N] [--repeat R] [--count]\n"
                 "       quendolin-bench --workloads [--workload NAME] [--threads N]\n"
                 "       quendolin-bench --scaling [--workload NAME] [--threads N] [--rounds R]\n"
                 "       quendolin-bench --zoom-curve C1|C2|all [--widths FIRST LAST]\n"
                 "QUENDOLIN_SIMD=avx512|avx2|off chooses the engine's vector instructions.\n");
    // Status 2 means a bad command line; 1 is kept for pictures that differ and for a render that
    // throws. Callers rely on this not returning and have no code for that case.
    std::exit(2);
}

// The engine on one thread against the plain loop, by CPU time.
double cpuRatio(const Timing& plain, const Timing& engine) { return plain.cpuSeconds / engine.cpuSeconds; }

int runWorkloads(const std::vector<Workload>& workloads, int32_t threads)
{
    // A difference is remembered and the remaining workloads still run, so one call shows all that
    // differ.
    bool allEqual = true;
    for (const Workload& w : workloads) {
        std::printf("== %s: %d x %d, depth %d, limit %d, scheme %d\n", w.name.c_str(), w.width, w.height,
                    w.params.IterationDepth, w.params.EscapeLimit, w.scheme);
        uint64_t iterations = 0;
        const Timing plain = timedFastest([&] {
            // Set back before every repeat, so that the count printed belongs to one render and
            // not to all of them.
            iterations = 0;
            return renderReference(w.params, w.width, w.height, w.scheme, &iterations);
        });
        report("plain loop", plain, iterations, 0);
        // The first pass gives the ratio on one core, the second the gain from threads. When
        // threads is 1 both passes run on one thread and both compare CPU time.
        for (const int32_t count : {1, threads}) {
            setRenderThreads(count);
            EngineCounters counters;
            // A new view for each thread count, so that neither starts with the memory the other
            // left behind.
            EngineView view(w);
            const Timing engine = timedEngine(view, counters, true);
            const std::string label = "engine, " + std::to_string(count) + (count == 1 ? " thread" : " threads");
            // The engine's own steps go in as executed. The plain loop's iterations are left at 0,
            // since its report has already shown them.
            report(label.c_str(), engine, 0, counters.steps, counters.doubleSteps);
            reportSettled(counters);
            // Threads share the process's CPU time, so only one thread's render compares by it.
            if (count == 1)
                std::printf("  speed ratio to plain loop (CPU time): %.3f\n", cpuRatio(plain, engine));
            else
                std::printf("  speed ratio to plain loop (wall time): %.3f\n", plain.seconds / engine.seconds);
            if (engine.checksum != plain.checksum) {
                std::printf("  CHECKSUMS DIFFER\n");
                allEqual = false;
            }
        }
    }
    return allEqual ? 0 : 1;
}

// A zoom a user walks towards one point, as 800 x 600 views of widths 1e-2 down
// to 1e-15, deeper as they get narrower.
struct ZoomCentre {
    const char* name;
    Extended cr, ci;
};
constexpr ZoomCentre ZoomCentres[] = {
    {"C1", -0.743643887037151L, 0.131825904205330L},
    {"C2", -0.10109636384562L, 0.95628651080914L},
};

// By the exponent of the width: 1e-4 gets 1000, 1e-5 to 1e-8 get 5000, and 1e-9 and narrower get
// 20000.
int32_t zoomDepth(int exponent) { return exponent <= 4 ? 1000 : exponent <= 8 ? 5000 : 20000; }

int runZoomCurve(const char* centreName, int firstExponent, int lastExponent)
{
    bool allEqual = true, found = false;
    // CPU time is compared below, and that is fair to the plain loop only while the engine runs on
    // one thread; the --threads option has no effect here.
    setRenderThreads(1);
    for (const ZoomCentre& c : ZoomCentres) {
        if (std::strcmp(centreName, "all") != 0 && std::strcmp(centreName, c.name) != 0)
            continue;
        found = true;
        std::printf("== zoom curve %s: centre %.15Lg %+.15Lgi, 800 x 600, limit 255, one thread\n", c.name, c.cr, c.ci);
        std::printf("%8s %6s %10s %10s %7s  %s\n", "width", "depth", "plain CPU", "engine CPU", "ratio",
                    "settled: shortcut / doubles / perturbation / cycle / trap / escape / depth / checked");
        for (int e = firstExponent; e <= lastExponent; ++e) {
            const Extended width = std::pow(10.0L, -e);
            // The height is 0.75 of the width, as 600 is of 800, so the pixels are square.
            const Workload w{"zoom", 800, 600, centred(c.cr, c.ci, width, width * 0.75L, 255, zoomDepth(e)), 1000};
            const Timing plain =
                timedFastest([&] { return renderReference(w.params, w.width, w.height, w.scheme); });
            EngineCounters counters;
            EngineView view(w);
            const Timing engine = timedEngine(view, counters, true);
            const bool equal = engine.checksum == plain.checksum;
            // The base of all the shares in the row, which follow the order named in the heading.
            const uint64_t all = counters.points();
            std::printf("%8s %6d %9.4fs %9.4fs %7.2f  %.1f / %.1f / %.1f / %.1f / %.1f / %.1f / %.1f / %.1f%s\n",
                        ("1e-" + std::to_string(e)).c_str(), zoomDepth(e), plain.cpuSeconds, engine.cpuSeconds, cpuRatio(plain, engine),
                        percent(counters.shortcut, all), percent(counters.doubles, all),
                        percent(counters.perturbation, all), percent(counters.cycle, all),
                        percent(counters.trap, all), percent(counters.escaped, all), percent(counters.fullDepth, all),
                        percent(counters.checked, all), equal ? "" : "  CHECKSUMS DIFFER");
            // A row can take long at depth 20000; flushing shows it at once even when the output
            // goes to a pipe or a file.
            std::fflush(stdout);
            allEqual = allEqual && equal;
        }
    }
    // An unknown name shows only after the table has been searched; no render has run by then.
    if (!found)
        usage();
    return allEqual ? 0 : 1;
}

long long integerArgument(const char* text)
{
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an old value would reject a good
    // number.
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    // Refuses overflow, text without digits and trailing characters: "12x" stops at the x, so *end
    // is not zero.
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
    // Unset or empty leaves the engine's own choice; an unknown name ends the program before
    // anything is drawn.
    if (const char* name = std::getenv("QUENDOLIN_SIMD"); name && *name) {
        SimdLevel level;
        if (!simdLevelFromName(name, level))
            usage();
        setSimdLevel(level);
    }
    // What a call without options draws. The single options below change it field by field, while
    // --workload replaces it whole, so a --size counts only when it comes after --workload.
    Workload w{"custom", 544, 500, DefaultViewParams, InitialColourScheme};
    int repeat = 1;
    // Read before any mode changes the thread count, so the default is the engine's own number.
    int32_t threads = renderThreads();
    bool workloads = false, scaling = false, count = false;
    const char* zoomCurve = nullptr;
    int firstExponent = 2, lastExponent = 15;
    int rounds = 3, timedRenders = 0;
    std::vector<Workload> chosen = standardWorkloads();
    const auto need = [&](int i, int count) {
        // The last value sits at argv[i + count]. With argc = 3 and i = 2, one value would be
        // argv[3], past the arguments, and 3 >= 3 ends in usage.
        if (i + count >= argc)
            usage();
    };
    // The value after option i, a count of at least 1.
    const auto positive = [&](int& i) {
        // i is taken by reference and left on the value, so the loop's ++i goes on with the next
        // option.
        need(i, 1);
        const long long value = integerArgument(argv[++i]);
        // The upper bound makes the cast to int32_t below exact.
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
            // Narrows the list that --workloads and --scaling run. A second, different name finds
            // nothing left in it and ends in usage.
            std::erase_if(chosen, [&](const Workload& c) { return c.name != name; });
            if (chosen.empty())
                usage();
            // The same choice also serves the single run, which draws w and not the list.
            w = chosen.front();
        } else if (!std::strcmp(option, "--zoom-curve")) {
            need(i, 1);
            zoomCurve = argv[++i];
        } else if (!std::strcmp(option, "--widths")) {
            // Powers of ten: "--widths 9 11" runs the views 1e-9 to 1e-11 wide.
            need(i, 2);
            // Two statements, so that the first value is certain to be read before the second.
            firstExponent = static_cast<int>(integerArgument(argv[++i]));
            lastExponent = static_cast<int>(integerArgument(argv[++i]));
            if (firstExponent < 0 || lastExponent > 30 || firstExponent > lastExponent)
                usage();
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
    // The modes are tried in a fixed order, whatever their order on the command line: timed
    // renders, zoom curve, scaling, workloads, then the single run. This one returns before the
    // SIMD line is printed.
    if (timedRenders)
        return runTimedRenders(w, threads, timedRenders);
    std::printf("SIMD level: %s\n", simdLevelName(simdLevel()));
    if (zoomCurve)
        return runZoomCurve(zoomCurve, firstExponent, lastExponent);
    if (scaling)
        return runScaling(chosen, threads, rounds);
    if (workloads)
        return runWorkloads(chosen, threads);
    // The single run needs the count set here; runWorkloads and runZoomCurve set their own.
    setRenderThreads(threads);
    try {
        runOne(w, repeat, count);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // The single run compares no pictures, so --count adds figures to the report but cannot change
    // the status.
    return 0;
}
