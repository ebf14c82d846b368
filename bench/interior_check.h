// SPDX-License-Identifier: MIT
#pragma once

#include "extended.h"

#include <cstddef>
#include <cstdint>
#include <random>

// Random points just inside the shortcut's margin, and the exact loop run on
// them, for the check that none of them escapes.

enum class Edge { Cusp, Neck, CardioidAround, BulbTip, BulbNeck, BulbAround };
inline constexpr int EdgeCount = 6;
const char* edgeName(Edge edge);

struct Candidate {
    Extended cr;
    Extended ci;
    bool bulb; // drawn in the period-2 bulb, else in the cardioid
};

// A point whose multiplier has modulus in [1 - 1.1 margin, 1 - margin], drawn
// near the given edge, that insideByMargin accepts.
Candidate candidateNear(Edge edge, Extended margin, std::mt19937_64& random);

enum class Verdict { Escaped, Cycle, Trapped, FullDepth };

struct Outcome {
    Verdict verdict;
    int32_t steps;
};

// Iterates from 0 with the plain loop's operations and escape limit 4 until
// the orbit escapes, repeats bit for bit, or (with trap) has entered the disk
// around the attractor that the rounded orbit provably never leaves.
// Runs two orbits side by side; outcomes[k] belongs to c[k].
void iterateCandidates(const Candidate* c, Outcome* outcomes, size_t count, int32_t depth, bool trap);
