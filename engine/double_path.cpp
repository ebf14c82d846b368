// SPDX-License-Identifier: MIT
#include "double_path.h"

#include <atomic>
#include <cstring>

namespace {

constexpr int Unset = -1;
std::atomic<int> chosenLevel{Unset};
std::atomic<bool> guardOn{true};

SimdLevel bestSupported(SimdLevel level)
{
    while (!cpuSupports(level))
        level = static_cast<SimdLevel>(static_cast<int>(level) - 1);
    return level;
}

} // namespace

bool cpuSupports(SimdLevel level)
{
    __builtin_cpu_init();
    const bool fmaAndPopcnt = __builtin_cpu_supports("fma") && __builtin_cpu_supports("popcnt");
    switch (level) {
    case SimdLevel::Off:
        return true;
    case SimdLevel::Avx2:
        return fmaAndPopcnt && __builtin_cpu_supports("avx2");
    case SimdLevel::Avx512:
        return fmaAndPopcnt && __builtin_cpu_supports("avx512f");
    }
    return false;
}

SimdLevel simdLevel()
{
    const int level = chosenLevel.load(std::memory_order_relaxed);
    return level == Unset ? bestSupported(SimdLevel::Avx512) : static_cast<SimdLevel>(level);
}

void setSimdLevel(SimdLevel level) { chosenLevel.store(static_cast<int>(bestSupported(level))); }

const char* simdLevelName(SimdLevel level)
{
    switch (level) {
    case SimdLevel::Avx512:
        return "avx512";
    case SimdLevel::Avx2:
        return "avx2";
    case SimdLevel::Off:
        break;
    }
    return "off";
}

bool simdLevelFromName(const char* name, SimdLevel& level)
{
    for (const SimdLevel l : {SimdLevel::Off, SimdLevel::Avx2, SimdLevel::Avx512})
        if (std::strcmp(name, simdLevelName(l)) == 0) {
            level = l;
            return true;
        }
    return false;
}

void setDoublePathGuard(bool on) { guardOn.store(on); }
bool doublePathGuard() { return guardOn.load(std::memory_order_relaxed); }

uint64_t runDoubleOrbits(SimdLevel level, const DoubleOrbits& orbits, int32_t* counts, double* scratch)
{
    switch (level) {
    case SimdLevel::Avx512:
        return runDoubleOrbitsAvx512(orbits, counts, scratch);
    case SimdLevel::Avx2:
        return runDoubleOrbitsAvx2(orbits, counts, scratch);
    case SimdLevel::Off:
        break;
    }
    for (int32_t k = 0; k < orbits.points; ++k)
        counts[k] = -1;
    return 0;
}
