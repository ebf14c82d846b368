// SPDX-License-Identifier: MIT
// A library that changes the floating-point environment of the thread that
// loads it, as plugins built with -ffast-math and others do; built once for
// each setting, which the bits to clear and to set in the x87 control word
// and in MXCSR give.
#include <cstdint>

#include <xmmintrin.h>

namespace {

[[gnu::constructor]] void leaveSettingBehind()
{
    uint16_t control = 0;
    asm volatile("fnstcw %0" : "=m"(control));
    control = static_cast<uint16_t>((control & ~X87_CLEAR) | X87_SET);
    asm volatile("fldcw %0" : : "m"(control));
    _mm_setcsr((_mm_getcsr() & ~MXCSR_CLEAR) | MXCSR_SET);
}

} // namespace
