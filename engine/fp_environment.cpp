// SPDX-License-Identifier: MIT
#include "fp_environment.h"

#include <xmmintrin.h>

FpControl currentFpControl()
{
    constexpr uint32_t MxcsrFlags = 0x3F;
    uint16_t control = 0;
    asm volatile("fnstcw %0" : "=m"(control) : : "memory");
    return {control, _mm_getcsr() & ~MxcsrFlags};
}

// Loading a control word that unmasks an exception whose flag is set makes
// the next x87 instruction trap, so the flags are cleared first; then the
// engine's control word masks every exception anyway.
void useEngineFpEnvironment()
{
    const uint16_t control = EngineX87Control;
    asm volatile("fnclex\n\tfldcw %0" : : "m"(control) : "memory");
    _mm_setcsr(EngineMxcsr);
}

[[gnu::noinline]] FpEnvironmentScope::FpEnvironmentScope()
{
    // fnstenv waits for nothing, so a pending unmasked exception of the caller
    // does not trap here; it comes back with the caller's environment.
    asm volatile("fnstenv %0" : "=m"(x87_) : : "memory");
    mxcsr_ = _mm_getcsr();
    useEngineFpEnvironment();
}

// Out of line, as the constructor: at a call the x87 register stack is empty,
// as the tag word that fldenv loads says, and the clobbers keep the compiler
// from holding a value there across the load should it ever be inlined.
[[gnu::noinline]] FpEnvironmentScope::~FpEnvironmentScope()
{
    // MXCSR first: ldmxcsr raises nothing, whatever flags and masks it loads.
    _mm_setcsr(mxcsr_);
    asm volatile("fldenv %0"
                 :
                 : "m"(x87_)
                 : "memory", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
}
