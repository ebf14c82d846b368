// SPDX-License-Identifier: MIT
#pragma once

#include "extended.h"

#include <cstddef>
#include <cstdint>

#if !defined(__x86_64__) && !defined(__i386__)
#error "the two-orbit kernel is x87 code"
#endif

// A point of a column waiting for its orbit.
struct QueuedPoint {
    Extended ci;
    int32_t row;
    double ciDouble; // ci rounded to double, for the orbits in doubles; in what would be padding
};

// The orbit in one lane: its point, and the kernel's step counts at which it
// started (its own count is steps - start) and at which the kernel stops so
// that the caller can look at it.
struct KernelLane {
    const QueuedPoint* point;
    int64_t start;
    int64_t stop;
};

// The x87 status bits C3, C2 and C0 are all clear after a comparison that
// found the first operand greater.
inline constexpr uint32_t CompareBits = 0x4500;

// Two orbits of one column (so they share cr), iterated together by x87 code
// that keeps both in the eight registers; the out-of-order core overlaps the
// two dependency chains, which one orbit alone leaves idle. Each step is
// exactly iterateOrbit's: sr = zr*zr, si = zi*zi, zr = (sr-si)+cr,
// zi = (2*zr_old)*zi+ci, then the test sr+si > limit.
//
// An orbit that escapes while the queue still holds a point is finished inside
// the kernel: its count goes to counts[row], and the next point takes the lane
// without the other orbit leaving the registers, so a point that escapes
// before its first look costs hardly more than its steps. The count is the
// plain loop's only if no value of the orbit was infinite or NaN. Starting
// from finite values, such a value needs an operation that overflows or is
// invalid, and that sets the sticky flag OE or IE in the status word; so the
// kernel clears them when it starts (only if set: fnclex is slow) and leaves
// an escape to the caller once either is set. The flags come from the status word of orbit B's test, which
// follows all operations of both orbits that can set them (zr = (sr-si)+cr
// after the test cannot overflow while sr and si are finite and |cr| is below
// 2^8000).
struct PairKernel {
    Extended zrA, ziA, zrB, ziB;
    KernelLane a, b;
    int64_t steps = 0; // steps of the kernel, each advancing both lanes
    const QueuedPoint* next;
    const QueuedPoint* end;
    int32_t* counts;
    int64_t depth;
    int64_t firstStop; // steps of a new point before its first look
    uint32_t statusA = CompareBits; // each orbit's last escape test when the
    uint32_t statusB = CompareBits; // kernel stopped, CompareBits once handled
    bool escapedA() const { return (statusA & CompareBits) == 0; }
    bool escapedB() const { return (statusB & CompareBits) == 0; }
};

static_assert(offsetof(QueuedPoint, row) == 16 && sizeof(QueuedPoint) == 32, "the kernel addresses points by hand");

// Pieces of the kernel's escape handling that serve both lanes.
// The earlier of the two lanes' stops.
#define QUENDOLIN_NEAREST_STOP                                                                                         \
    "movq %c[stopA](%[k]), %[stopMin]\n\t"                                                                           \
    "cmpq %c[stopB](%[k]), %[stopMin]\n\t"                                                                           \
    "cmovgq %c[stopB](%[k]), %[stopMin]\n\t"
// Leaves the escape to the caller after an overflow or invalid operation, or
// when no point is left to take the lane.
#define QUENDOLIN_LEAVE_UNLESS_FOLLOWED                                                                                \
    "testl $0x9, %%eax\n\t"                                                                                         \
    "jnz 9f\n\t"                                                                                                     \
    "movq %c[next](%[k]), %[scratch]\n\t"                                                                           \
    "cmpq %c[end](%[k]), %[scratch]\n\t"                                                                            \
    "je 9f\n\t"
// counts[row] of the point at address POINT: the steps since START, 0 at the depth.
#define QUENDOLIN_WRITE_COUNT(start, point)                                                                            \
    "movq %[steps], %[count]\n\t"                                                                                   \
    "subq " start ", %[count]\n\t"                                                                                  \
    "cmpq %c[depth](%[k]), %[count]\n\t"                                                                            \
    "jne 5f\n\t"                                                                                                     \
    "xorl %k[count], %k[count]\n"                                                                                    \
    "5:\n\t"                                                                                                         \
    "movslq 16(" point "), %[scratch]\n\t"                                                                          \
    "shlq $2, %[scratch]\n\t"                                                                                       \
    "addq %c[counts](%[k]), %[scratch]\n\t"                                                                         \
    "movl %k[count], (%[scratch])\n\t"
// The lane's new orbit starts now and stops for its first look.
#define QUENDOLIN_START_LANE(start, stop)                                                                              \
    "movq %[steps], " start "\n\t"                                                                                  \
    "movq %[steps], %[scratch]\n\t"                                                                                 \
    "addq %c[firstStop](%[k]), %[scratch]\n\t"                                                                      \
    "movq %[scratch], " stop "\n\t"                                                                                 \
    QUENDOLIN_NEAREST_STOP

// Runs until a lane reaches its stop, or an orbit escapes that the kernel
// leaves to the caller: one without a point left to follow it, or one after an
// overflow or invalid operation. Both lanes must hold finite orbits short of
// their stops, and every queued ci and cr must be below 2^8000 in magnitude;
// a lane without a point runs a copy of the other, and the queue is empty then.
inline void runPair(PairKernel& k, const Extended& cr, const double& limit)
{
    uint32_t statusA, statusB, both;
    int64_t stopMin, count, scratch;
    const QueuedPoint* pointB = k.b.point;
    int64_t steps = k.steps;
    // Stack at the top of the loop: zrA ziA ciA cr zrB ziB. Only the forms whose
    // destination is st(0) are used for subtraction, which AT&T syntax keeps unswapped.
    asm("fnstsw %%ax\n\t"
        "testl $0x9, %%eax\n\t"
        "jz 0f\n\t"
        "fnclex\n"
        "0:\n\t"
        "fldt %c[ziB](%[k])\n\t"
        "fldt %c[zrB](%[k])\n\t"
        "fldt %[cr]\n\t"
        "movq %c[pointA](%[k]), %[scratch]\n\t"
        "fldt (%[scratch])\n\t"
        "fldt %c[ziA](%[k])\n\t"
        "fldt %c[zrA](%[k])\n\t"
        QUENDOLIN_NEAREST_STOP
        "jmp 1f\n\t"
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
        "fldt (%[pointB])\n\t"      // ciB x zrB ziA ciA cr zrA ziB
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
        "addq $1, %[steps]\n\t"
        "movl %%eax, %[both]\n\t"
        "andl %[statusA], %[both]\n\t"
        // A less-than in one orbit and an equal in the other also lands in
        // the escape handling, which looks at each orbit by itself.
        "testl $0x4500, %[both]\n\t"
        "jz 3f\n"
        "2:\n\t"
        "cmpq %[stopMin], %[steps]\n\t"
        "jl 1b\n\t"
        "jmp 9f\n"

        // Orbit A escaped?
        "3:\n\t"
        "testl $0x4500, %[statusA]\n\t"
        "jnz 4f\n\t"
        QUENDOLIN_LEAVE_UNLESS_FOLLOWED
        "movq %c[pointA](%[k]), %[scratch]\n\t"
        QUENDOLIN_WRITE_COUNT("%c[startA](%[k])", "%[scratch]")
        // The next point takes lane A: zrA ziA ciA cr zrB ziB -> 0 0 ci cr zrB ziB.
        "fstp %%st(0)\n\t"
        "fstp %%st(0)\n\t"
        "fstp %%st(0)\n\t"
        "movq %c[next](%[k]), %[scratch]\n\t"
        "movq %[scratch], %c[pointA](%[k])\n\t"
        "fldt (%[scratch])\n\t"
        "addq $32, %c[next](%[k])\n\t"
        "fldz\n\t"
        "fldz\n\t"
        QUENDOLIN_START_LANE("%c[startA](%[k])", "%c[stopA](%[k])")
        "movl $0x4500, %[statusA]\n"

        // Orbit B escaped?
        "4:\n\t"
        "testl $0x4500, %%eax\n\t"
        "jnz 2b\n\t"
        QUENDOLIN_LEAVE_UNLESS_FOLLOWED
        QUENDOLIN_WRITE_COUNT("%c[startB](%[k])", "%[pointB]")
        // The next point takes lane B: zrB and ziB become 0.
        "fldz\n\t"
        "fstp %%st(5)\n\t"
        "fldz\n\t"
        "fstp %%st(6)\n\t"
        "movq %c[next](%[k]), %[pointB]\n\t"
        "addq $32, %c[next](%[k])\n\t"
        QUENDOLIN_START_LANE("%c[startB](%[k])", "%c[stopB](%[k])")
        "movl $0x4500, %%eax\n\t"
        "jmp 2b\n"

        "9:\n\t"
        "fstpt %c[zrA](%[k])\n\t"
        "fstpt %c[ziA](%[k])\n\t"
        "fstp %%st(0)\n\t"
        "fstp %%st(0)\n\t"
        "fstpt %c[zrB](%[k])\n\t"
        "fstpt %c[ziB](%[k])\n\t"
        : [pointB] "+r"(pointB), [steps] "+r"(steps), [statusA] "=&r"(statusA), [both] "=&r"(both), "=&a"(statusB),
          [stopMin] "=&r"(stopMin), [count] "=&r"(count), [scratch] "=&r"(scratch)
        : [k] "r"(&k), [cr] "m"(cr), [limit] "m"(limit),
          [zrA] "i"(offsetof(PairKernel, zrA)), [ziA] "i"(offsetof(PairKernel, ziA)),
          [zrB] "i"(offsetof(PairKernel, zrB)), [ziB] "i"(offsetof(PairKernel, ziB)),
          [pointA] "i"(offsetof(PairKernel, a.point)), [startA] "i"(offsetof(PairKernel, a.start)),
          [stopA] "i"(offsetof(PairKernel, a.stop)), [startB] "i"(offsetof(PairKernel, b.start)),
          [stopB] "i"(offsetof(PairKernel, b.stop)), [next] "i"(offsetof(PairKernel, next)),
          [end] "i"(offsetof(PairKernel, end)), [counts] "i"(offsetof(PairKernel, counts)),
          [depth] "i"(offsetof(PairKernel, depth)), [firstStop] "i"(offsetof(PairKernel, firstStop))
        : "memory", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "cc");
    k.b.point = pointB;
    k.steps = steps;
    k.statusA = statusA;
    k.statusB = statusB;
}

#undef QUENDOLIN_NEAREST_STOP
#undef QUENDOLIN_LEAVE_UNLESS_FOLLOWED
#undef QUENDOLIN_WRITE_COUNT
#undef QUENDOLIN_START_LANE
