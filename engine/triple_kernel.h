// SPDX-License-Identifier: MIT
#pragma once

#include "extended.h"

#include <cstddef>
#include <cstdint>

#if !defined(__x86_64__) && !defined(__i386__)
#error "the three-orbit kernel is x87 code"
#endif

// Three orbits of one column (so they share cr) iterated together by x87 code
// that keeps their six values and cr in the registers; each step is exactly
// iterateOrbit's: sr = zr*zr, si = zi*zi, zr = (sr-si)+cr, zi = (2*zr_old)*zi+ci.
// Three dependency chains keep the floating-point units busier than two, and
// there is room for them because ci comes from memory.
//
// The escape test is left out of the steps: the kernel runs chunks of
// ChunkSteps steps and tests only the values after each chunk, sr + si against
// ChunkThreshold. A chunk whose test comes out greater or unordered for an
// orbit has to be run again from its saved start with the plain loop's test in
// every step (the caller does that); that re-run happens whenever the orbit
// passed the limit inside the chunk, for limits of 4 and more:
//
// Let u = 2^-64, the unit roundoff, and |c| < 2. Say the test of some step,
// on the value z before it, gave sr + si > limit >= 4; the test rounds twice,
// so |z|^2 >= 4/(1 + u)^2 and |z| >= 2(1 - d) with d = u. The step rounds six
// times, each result by at most u of its size (or by 2^-16445 if it
// underflows, far less), so it moves z^2 + c by at most 6u(|z|^2 + |c|).
// Hence the next value has
//   |z'| >= |z|^2 (1 - 6u) - |c| (1 + 6u) >= 4(1 - d)^2 (1 - 6u) - 2(1 + 6u)
//        >= 2(1 - 4d - 18u),
// the same bound with d' = 4d + 18u in place of d. After k further steps
// d <= 4^k u + 6u(4^k - 1) < 7 * 4^k u, below 2^-13 for k <= 24. A chunk's test
// comes at most 24 steps after the step that passed the limit, on values with
// |z|^2 >= 4(1 - 2^-13)^2 >= 4 - 2^-10, and computes
// sr + si >= (4 - 2^-10)(1 - u)^2, above ChunkThreshold = 4 - 2^-9. A value
// that overflows on the way makes sr + si infinite or NaN, and an orbit never
// comes back from there to ordinary numbers (inf - inf and inf * 0 give NaN,
// and NaN stays), so its test comes out greater or unordered as well. A test
// above the threshold without an escape only costs the re-run, which ends on
// the same values, since it does the same operations.
//
// Below a limit of 4 an orbit of the set may pass the limit and come back, and
// with |c| > 2 the growth above needs another argument; the caller keeps such
// orbits out of this kernel.
//
// A chunk is short enough that an orbit escaping in it stays finite: after a
// test below the threshold |z| < 2, and |z'| <= |z|^2 + 2 gives |z| <= 6 after
// one step and below 10^1600 after twelve, far inside the 80-bit range. x87
// instructions on infinities and NaNs take a microcode assist (about 100 ns
// each here), so a chunk of 24, where such an orbit overflows, spent ten
// times the orbit's own steps on its last chunk.
inline constexpr Extended LowestChunkedLimit = 4;
inline constexpr int32_t ChunkSteps = 12; // at most 24 for the argument above, at most 13 to stay finite
// |c|^2 below this, as computed, means |c| < 2.
inline constexpr Extended ChunkedParameterSquare = 3.99L;
inline constexpr double ChunkThreshold = 4 - 0x1p-9;

struct TripleKernel {
    Extended zr[3], zi[3];
    Extended savedZr[3], savedZi[3]; // the values at the start of the last chunk
    Extended ci[3];
    uint32_t status[3]; // x87 status word of each orbit's last test

    // After a comparison C3 and C0 are equal only when the value was greater
    // (both clear) or unordered (both set, as for NaN).
    bool flagged(int l) const { return ((status[l] >> 8) & 1) == ((status[l] >> 14) & 1); }
};

static_assert(sizeof(Extended) == 16 && offsetof(TripleKernel, zi) == 48 && offsetof(TripleKernel, savedZr) == 96
                  && offsetof(TripleKernel, savedZi) == 144 && offsetof(TripleKernel, ci) == 192
                  && offsetof(TripleKernel, status) == 240,
              "the kernel addresses the fields by hand");

// One step of the orbit whose zr is in st(P) and zi in st(P+1), with cr in
// st(6): ZI2 is P+2, where zi is once the temporary is pushed; BRING moves zr
// to st(0) and BACK restores the order afterwards. Subtraction uses only the
// form whose destination is st(0), which AT&T syntax keeps unswapped.
#define QUENDOLIN_TRIPLE_STEP(BRING, ZI2, BACK, L)                                                                     \
    BRING                                                                                                              \
    "fld %%st(0)\n\t"             /* x=zr zr .. zi .. cr */                                                         \
    "fadd %%st(0), %%st\n\t"      /* x=2*zr */                                                                      \
    "fmul %%st(" ZI2 "), %%st\n\t" /* x=(2*zr)*zi */                                                                \
    "fxch %%st(1)\n\t"            /* zr x .. zi */                                                                  \
    "fmul %%st(0), %%st\n\t"      /* sr x .. zi */                                                                  \
    "fxch %%st(" ZI2 ")\n\t"      /* zi x .. sr */                                                                  \
    "fmul %%st(0), %%st\n\t"      /* si x .. sr */                                                                  \
    "fxch %%st(" ZI2 ")\n\t"      /* sr x .. si */                                                                  \
    "fsub %%st(" ZI2 "), %%st\n\t" /* sr-si x .. si */                                                              \
    "fadd %%st(7), %%st\n\t"      /* zr' x .. si .. cr */                                                           \
    "fxch %%st(" ZI2 ")\n\t"      /* si x .. zr' */                                                                 \
    "fstp %%st(0)\n\t"            /* x .. zr' */                                                                    \
    "fldt %c[ci]+" L "*16(%[k])\n\t" /* ci x .. zr' */                                                             \
    "faddp %%st, %%st(1)\n\t"     /* zi' .. zr' */                                                                  \
    BACK
#define QUENDOLIN_TRIPLE_STEPS                                                                                         \
    QUENDOLIN_TRIPLE_STEP("", "2", "fxch %%st(1)\n\t", "0")                                                           \
    QUENDOLIN_TRIPLE_STEP("fxch %%st(2)\n\t", "4", "fxch %%st(3)\n\tfxch %%st(2)\n\t", "1")                           \
    QUENDOLIN_TRIPLE_STEP("fxch %%st(4)\n\t", "6", "fxch %%st(5)\n\tfxch %%st(4)\n\t", "2")
#define QUENDOLIN_FOUR(x) x x x x
#define QUENDOLIN_CHUNK                                                                                                \
    QUENDOLIN_FOUR(QUENDOLIN_TRIPLE_STEPS) QUENDOLIN_FOUR(QUENDOLIN_TRIPLE_STEPS) QUENDOLIN_FOUR(QUENDOLIN_TRIPLE_STEPS)
static_assert(ChunkSteps == 12, "the chunk is written out for 12 steps");
// The test of the orbit whose zr is in st(ZR) and zi in st(ZI1 - 1), six
// values on the stack; its status word goes to status[L], and any becomes 1 when it
// came out greater (CF and ZF clear) or unordered (PF set).
#define QUENDOLIN_TRIPLE_TEST(ZR, ZI1, L)                                                                               \
    "fld %%st(" ZR ")\n\t"                                                                                          \
    "fmul %%st(0), %%st\n\t"                                                                                         \
    "fld %%st(" ZI1 ")\n\t"                                                                                        \
    "fmul %%st(0), %%st\n\t"                                                                                         \
    "faddp %%st, %%st(1)\n\t"                                                                                        \
    "fcompl %[threshold]\n\t"                                                                                        \
    "fnstsw %%ax\n\t"                                                                                                \
    "movl %%eax, %c[status]+" L "*4(%[k])\n\t"                                                                      \
    "sahf\n\t"                                                                                                       \
    "seta %%cl\n\t"                                                                                                  \
    "setp %%dl\n\t"                                                                                                  \
    "orb %%cl, %%dl\n\t"                                                                                             \
    "orb %%dl, %[any]\n\t"

// Runs chunks of ChunkSteps steps, at most maxChunks (at least 1), and stops
// after the first chunk whose test flags an orbit; returns the chunks run.
// The orbits must be finite and below 2^8000 in magnitude, as must cr.
inline int64_t runTriple(TripleKernel& k, const Extended& cr, int64_t maxChunks)
{
    static constexpr double threshold = ChunkThreshold;
    int64_t chunks = 0;
    uint8_t any;
    // Stack between chunks: zrA ziA zrB ziB zrC ziC cr.
    asm("fldt %[cr]\n\t"
        "fldt %c[zi]+32(%[k])\n\t"
        "fldt %c[zr]+32(%[k])\n\t"
        "fldt %c[zi]+16(%[k])\n\t"
        "fldt %c[zr]+16(%[k])\n\t"
        "fldt %c[zi](%[k])\n\t"
        "fldt %c[zr](%[k])\n\t"
        // A loop that starts on a cache line runs at the same speed whatever
        // code surrounds it.
        ".p2align 6\n"
        "1:\n\t"
        "fld %%st(0)\n\t"
        "fstpt %c[savedZr](%[k])\n\t"
        "fld %%st(1)\n\t"
        "fstpt %c[savedZi](%[k])\n\t"
        "fld %%st(2)\n\t"
        "fstpt %c[savedZr]+16(%[k])\n\t"
        "fld %%st(3)\n\t"
        "fstpt %c[savedZi]+16(%[k])\n\t"
        "fld %%st(4)\n\t"
        "fstpt %c[savedZr]+32(%[k])\n\t"
        "fld %%st(5)\n\t"
        "fstpt %c[savedZi]+32(%[k])\n\t"
        QUENDOLIN_CHUNK
        "addq $1, %[chunks]\n\t"
        // cr leaves the stack for the tests: zrA ziA zrB ziB zrC ziC cr -> ziA zrB ziB zrC ziC zrA.
        "fxch %%st(6)\n\t"
        "fstp %%st(0)\n\t"
        "xorl %k[any], %k[any]\n\t"
        QUENDOLIN_TRIPLE_TEST("5", "1", "0")
        QUENDOLIN_TRIPLE_TEST("1", "3", "1")
        QUENDOLIN_TRIPLE_TEST("3", "5", "2")
        "fldt %[cr]\n\t"
        "fxch %%st(6)\n\t"
        "testb %[any], %[any]\n\t"
        "jnz 9f\n\t"
        "cmpq %[maxChunks], %[chunks]\n\t"
        "jl 1b\n"
        "9:\n\t"
        "fstpt %c[zr](%[k])\n\t"
        "fstpt %c[zi](%[k])\n\t"
        "fstpt %c[zr]+16(%[k])\n\t"
        "fstpt %c[zi]+16(%[k])\n\t"
        "fstpt %c[zr]+32(%[k])\n\t"
        "fstpt %c[zi]+32(%[k])\n\t"
        "fstp %%st(0)\n\t"
        : [chunks] "+r"(chunks), [any] "=&q"(any)
        : [k] "r"(&k), [cr] "m"(cr), [threshold] "m"(threshold), [maxChunks] "r"(maxChunks),
          [zr] "i"(offsetof(TripleKernel, zr)), [zi] "i"(offsetof(TripleKernel, zi)),
          [savedZr] "i"(offsetof(TripleKernel, savedZr)), [savedZi] "i"(offsetof(TripleKernel, savedZi)),
          [ci] "i"(offsetof(TripleKernel, ci)),
          [status] "i"(offsetof(TripleKernel, status))
        : "memory", "eax", "ecx", "edx", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "cc");
    return chunks;
}

#undef QUENDOLIN_TRIPLE_STEP
#undef QUENDOLIN_TRIPLE_STEPS
#undef QUENDOLIN_TRIPLE_TEST
#undef QUENDOLIN_FOUR
#undef QUENDOLIN_CHUNK
