// SPDX-License-Identifier: MIT
#pragma once

#include "double_path.h"

// Every level the engine tests run at; a test skips those this CPU lacks.
inline constexpr SimdLevel AllSimdLevels[] = {SimdLevel::Avx512, SimdLevel::Avx2, SimdLevel::Off};

// Sets the level and the double path's guard for one test and puts the
// defaults back after it.
class SimdLevelScope {
public:
    explicit SimdLevelScope(SimdLevel level, bool guarded = true)
    {
        setSimdLevel(level);
        setDoublePathGuard(guarded);
    }
    ~SimdLevelScope()
    {
        setSimdLevel(SimdLevel::Avx512);
        setDoublePathGuard(true);
    }
    SimdLevelScope(const SimdLevelScope&) = delete;
    SimdLevelScope& operator=(const SimdLevelScope&) = delete;
};
