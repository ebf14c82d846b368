// SPDX-License-Identifier: MIT
#pragma once

#include "extended.h"

#include <cstdint>

#if !defined(__x86_64__) && !defined(__i386__)
#error "the two-orbit kernel is x87 code"
#endif

// Two orbits of one column (so they share cr), iterated together by x87 code
// that keeps both in the eight registers; the out-of-order core overlaps the
// two dependency chains, which one orbit alone leaves idle. Each step is
// exactly iterateOrbit's: sr = zr*zr, si = zi*zi, zr = (sr-si)+cr,
// zi = (2*zr_old)*zi+ci, then the test sr+si > limit.
struct OrbitPair {
    Extended zrA, ziA, ciA;
    Extended zrB, ziB, ciB;
};

// The x87 status bits C3, C2 and C0 are all clear after a comparison that
// found the first operand greater.
inline constexpr uint32_t CompareBits = 0x4500;

struct PairSteps {
    int32_t steps;     // steps taken by both orbits, 1 .. maxSteps
    uint32_t statusA;  // x87 status word of each orbit's last escape test
    uint32_t statusB;
    bool escapedA() const { return (statusA & CompareBits) == 0; }
    bool escapedB() const { return (statusB & CompareBits) == 0; }
};

// Runs at most maxSteps (>= 1) steps, fewer when an orbit may have escaped;
// the caller finds out which from the status words.
inline PairSteps iteratePair(OrbitPair& p, const Extended& cr, const double& limit, int32_t maxSteps)
{
    uint32_t statusA, statusB, both;
    int32_t steps = 0;
    // Stack at the top of the loop: zrA ziA ciA cr zrB ziB. Only the forms whose
    // destination is st(0) are used for subtraction, which AT&T syntax keeps unswapped.
    asm("fldt %[ziB]\n\t"
        "fldt %[zrB]\n\t"
        "fldt %[cr]\n\t"
        "fldt %[ciA]\n\t"
        "fldt %[ziA]\n\t"
        "fldt %[zrA]\n\t"
        // A loop that starts on a cache line runs at the same speed whatever
        // code surrounds it.
        ".p2align 6\n"
        "1:\n\t"
        // Orbit A: zrA ziA ciA cr zrB ziB
        "fld %%st(0)\n\t"           // x=zrA zrA ziA ciA cr zrB ziB
        "fadd %%st(0), %%st\n\t"    // x=2*zrA
        "fmul %%st(2), %%st\n\t"    // x=(2*zrA)*ziA
        "fadd %%st(3), %%st\n\t"    // x=ziA'  zrA ziA ciA cr zrB ziB
        "fxch %%st(1)\n\t"          // zrA x ziA ciA cr zrB ziB
        "fmul %%st(0), %%st\n\t"    // sr x ziA ...
        "fxch %%st(2)\n\t"          // ziA x sr ciA cr zrB ziB
        "fmul %%st(0), %%st\n\t"    // si x sr ciA cr zrB ziB
        "fld %%st(2)\n\t"           // sr si x sr ciA cr zrB ziB
        "fadd %%st(1), %%st\n\t"    // sr+si si x sr ...
        "fcompl %[limit]\n\t"       // si x sr ciA cr zrB ziB
        "fnstsw %%ax\n\t"
        "movl %%eax, %[statusA]\n\t"
        "fxch %%st(2)\n\t"          // sr x si ciA cr zrB ziB
        "fsub %%st(2), %%st\n\t"    // sr-si x si ...
        "fadd %%st(4), %%st\n\t"    // zrA' x si ciA cr zrB ziB
        "fstp %%st(2)\n\t"          // x zrA' ciA cr zrB ziB
        "fxch %%st(1)\n\t"          // zrA' ziA' ciA cr zrB ziB
        // Orbit B, its ci from memory: zrA ziA ciA cr zrB ziB
        "fxch %%st(4)\n\t"          // zrB ziA ciA cr zrA ziB
        "fld %%st(0)\n\t"           // x=zrB zrB ziA ciA cr zrA ziB
        "fadd %%st(0), %%st\n\t"    // x=2*zrB
        "fmul %%st(6), %%st\n\t"    // x=(2*zrB)*ziB
        "fldt %[ciB]\n\t"           // ciB x zrB ziA ciA cr zrA ziB
        "faddp %%st, %%st(1)\n\t"   // x=ziB' zrB ziA ciA cr zrA ziB
        "fxch %%st(1)\n\t"          // zrB x ziA ciA cr zrA ziB
        "fmul %%st(0), %%st\n\t"    // sr x ziA ciA cr zrA ziB
        "fxch %%st(6)\n\t"          // ziB x ziA ciA cr zrA sr
        "fmul %%st(0), %%st\n\t"    // si x ziA ciA cr zrA sr
        "fld %%st(6)\n\t"           // sr si x ziA ciA cr zrA sr
        "fadd %%st(1), %%st\n\t"    // sr+si si x ...
        "fcompl %[limit]\n\t"       // si x ziA ciA cr zrA sr
        "fnstsw %%ax\n\t"
        "fxch %%st(6)\n\t"          // sr x ziA ciA cr zrA si
        "fsub %%st(6), %%st\n\t"    // sr-si x ...
        "fadd %%st(4), %%st\n\t"    // zrB' x ziA ciA cr zrA si
        "fstp %%st(6)\n\t"          // ziB' ziA ciA cr zrA zrB'
        "fxch %%st(5)\n\t"          // zrB' ziA ciA cr zrA ziB'
        "fxch %%st(4)\n\t"          // zrA ziA ciA cr zrB' ziB'
        "addl $1, %[steps]\n\t"
        "movl %%eax, %[both]\n\t"
        "andl %[statusA], %[both]\n\t"
        // Leave when either orbit may have escaped; a less-than in one and an
        // equal in the other also lands here, and the caller looks again.
        "testl $0x4500, %[both]\n\t"
        "jz 2f\n\t"
        "cmpl %[maxSteps], %[steps]\n\t"
        "jl 1b\n"
        "2:\n\t"
        "fstpt %[zrA]\n\t"
        "fstpt %[ziA]\n\t"
        "fstp %%st(0)\n\t"
        "fstp %%st(0)\n\t"
        "fstpt %[zrB]\n\t"
        "fstpt %[ziB]\n\t"
        : [zrA] "+m"(p.zrA), [ziA] "+m"(p.ziA), [zrB] "+m"(p.zrB), [ziB] "+m"(p.ziB), [steps] "+r"(steps),
          [statusA] "=&r"(statusA), [both] "=&r"(both), "=&a"(statusB)
        : [ciA] "m"(p.ciA), [ciB] "m"(p.ciB), [cr] "m"(cr), [limit] "m"(limit), [maxSteps] "r"(maxSteps)
        : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "cc");
    return {steps, statusA, statusB};
}
