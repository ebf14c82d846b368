// SPDX-License-Identifier: MIT
#include "scaling.h"

#include "engine_view.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// A child process running runTimedRenders, started and then held until go().
class Renderer {
public:
    // Starts the child at once, with its input and output on two pipes. When a pipe cannot be
    // made, result_ stays null, so ready() returns false and slowestOf stops before it calls go().
    Renderer(const Workload& w, int32_t threads, int renders)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        const std::string t = std::to_string(threads), n = std::to_string(renders);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            // Kept open, this end would stop the child from ever seeing end of file on its own
            // input.
            close(in[1]);
            close(out[0]);
            execl("/proc/self/exe", "quendolin-bench", "--workload", w.name.c_str(), "--threads", t.c_str(),
                  "--timed-renders", n.c_str(), static_cast<char*>(nullptr));
            // _exit skips stdio's flush, which would send text buffered by the parent down the
            // result pipe. The parent notices the failure as a missing "ready".
            _exit(127);
        }
        close(in[0]);
        // With no writing end left here, a child that dies gives end of file instead of a read
        // that blocks for good.
        close(out[1]);
        go_ = fdopen(in[1], "w");
        result_ = fdopen(out[0], "r");
    }
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    ~Renderer()
    {
        if (go_)
            std::fclose(go_);
        if (result_)
            std::fclose(result_);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }

    bool ready()
    {
        char line[16];
        return result_ && std::fgets(line, sizeof line, result_) && std::string(line) == "ready\n";
    }
    void go()
    {
        std::fputs("go\n", go_);
        // Without the flush the line would stay in the buffer, and parent and child would wait for
        // each other.
        std::fflush(go_);
    }
    // The seconds its renders took, or NaN when it failed.
    double seconds(uint64_t& hash)
    {
        double s = NAN;
        // Blocks until the child prints its result; end of file yields fewer than two values.
        if (std::fscanf(result_, "%lf %" SCNx64, &s, &hash) != 2)
            return NAN;
        return s;
    }

private:
    pid_t pid_ = -1;
    FILE* go_ = nullptr;
    FILE* result_ = nullptr;
};

// The slowest of `processes` processes started at once, each rendering on
// `threads` threads; NaN when one failed or their pictures differ from hash.
double slowestOf(const Workload& w, int processes, int32_t threads, int renders, uint64_t& hash)
{
    std::vector<std::unique_ptr<Renderer>> all;
    for (int p = 0; p < processes; ++p)
        all.push_back(std::make_unique<Renderer>(w, threads, renders));
    // Waits for all of them before the first go(), so no process is timed while another is still
    // starting up.
    for (const auto& r : all)
        if (!r->ready())
            return NAN;
    for (const auto& r : all)
        r->go();
    double slowest = 0;
    for (const auto& r : all) {
        uint64_t h = 0;
        const double s = r->seconds(h);
        // A hash of 0 accepts any picture; the first one read then becomes the reference for the
        // rest and for the caller's later calls.
        if (std::isnan(s) || (hash != 0 && h != hash))
            return NAN;
        hash = h;
        slowest = std::max(slowest, s);
    }
    return slowest;
}

} // namespace

int runTimedRenders(const Workload& w, int32_t threads, int renders)
{
    setRenderThreads(threads);
    EngineView view(w);
    // This render stays outside the timing, so costs paid only once do not count.
    view.render();
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 1;
    const auto start = std::chrono::steady_clock::now();
    // Null until the loop runs, so renders must be at least 1; runScaling clamps it to that.
    const Bitmap* picture = nullptr;
    for (int r = 0; r < renders; ++r)
        picture = &view.render();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%.6f %016" PRIx64 "\n", elapsed.count(), checksum(*picture));
    return 0;
}

int runScaling(const std::vector<Workload>& workloads, int32_t threads, int rounds)
{
    std::printf("threads: %d, fastest of %d rounds; each round one process on one thread, %d such at once, "
                "one on %d threads\n",
                threads, rounds, threads, threads);
    // A process that dies after saying "ready" must fail its figure, not end this one.
    std::signal(SIGPIPE, SIG_IGN);
    bool ok = true;
    for (const Workload& w : workloads) {
        // Enough renders that a process takes about half a second on one thread.
        uint64_t hash = 0;
        const double one = slowestOf(w, 1, 1, 1, hash);
        if (std::isnan(one)) {
            ok = false;
            continue;
        }
        // A trial of 0.03 s gives ceil(16.67) = 17 renders, one of 0.8 s gives 1. The floor of
        // 1e-6 covers a trial printed as 0.000000, which ends at the cap of 500.
        const int renders = std::clamp(static_cast<int>(std::ceil(0.5 / std::max(one, 1e-6))), 1, 500);
        double alone = INFINITY, atOnce = INFINITY, allThreads = INFINITY;
        bool failed = false;
        const auto keepFastest = [&](double& fastest, double seconds) {
            // std::min drops a NaN passed second, so a failure needs its own flag.
            failed = failed || std::isnan(seconds);
            fastest = std::min(fastest, seconds);
        };
        for (int r = 0; r < rounds && !failed; ++r) {
            keepFastest(alone, slowestOf(w, 1, 1, renders, hash));
            keepFastest(atOnce, slowestOf(w, threads, 1, renders, hash));
            keepFastest(allThreads, slowestOf(w, 1, threads, renders, hash));
        }
        if (failed) {
            std::printf("== %s: a process failed or the pictures differ\n", w.name.c_str());
            ok = false;
            continue;
        }
        // With 4 threads, alone 0.5, atOnce 0.625 and allThreads 0.2, hardware is 4 * 0.5 / 0.625
        // = 3.2, engine is 2.5 and the printed ratio 0.781.
        const double hardware = threads * alone / atOnce, engine = alone / allThreads;
        std::printf("== %s: %d renders\n  one thread %.4f s, %d processes at once %.4f s, %d threads %.4f s\n"
                    "  hardware scaling %.3f, engine scaling %.3f, ratio %.3f\n",
                    w.name.c_str(), renders, alone, threads, atOnce, threads, allThreads, hardware, engine,
                    engine / hardware);
        std::fflush(stdout);
    }
    return ok ? 0 : 1;
}
