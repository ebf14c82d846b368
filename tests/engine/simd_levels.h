// SPDX-License-Identifier: MIT
#pragma once

#include "double_path.h"

// Every level the engine tests run at; a test skips those this CPU lacks.
inline constexpr SimdLevel AllSimdLevels[] = {SimdLevel::Avx512, SimdLevel::Avx2, SimdLevel::Off};

// Sets the level for one test and puts the default back after it.
class SimdLevelScope {
public:
    explicit SimdLevelScope(SimdLevel level) { setSimdLevel(level); }
    ~SimdLevelScope() { setSimdLevel(SimdLevel::Avx512); }
    SimdLevelScope(const SimdLevelScope&) = delete;
    SimdLevelScope& operator=(const SimdLevelScope&) = delete;
};
