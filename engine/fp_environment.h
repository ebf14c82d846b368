// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// The floating-point environment that the engine's arithmetic and the proofs
// of its shortcuts assume: the x87 at 64-bit precision, rounding to nearest;
// MXCSR rounding to nearest, without flush-to-zero or denormals-are-zero;
// every exception masked in both. A library loaded into the process may leave
// other settings behind (one built with -ffast-math sets flush-to-zero when it
// loads, others lower the x87 precision or unmask exceptions), so the engine
// sets its own on every thread it computes on.
inline constexpr uint16_t EngineX87Control = 0x037F;
inline constexpr uint32_t EngineMxcsr = 0x1F80;

// The calling thread's control settings, without the status flags.
struct FpControl {
    uint16_t x87;
    uint32_t mxcsr;
};
FpControl currentFpControl();

// Sets the engine's environment on a thread of the engine's own, where no one
// needs the one before, and clears the status flags.
void useEngineFpEnvironment();

// The engine's environment on a thread the engine borrows, for the life of the
// scope; then the caller's again, its status flags included. Results computed
// inside must be stored where the caller sees them before the scope ends: an
// out-of-line call on either side keeps the compiler from moving arithmetic
// across it.
class FpEnvironmentScope {
public:
    FpEnvironmentScope();
    ~FpEnvironmentScope();
    FpEnvironmentScope(const FpEnvironmentScope&) = delete;
    FpEnvironmentScope& operator=(const FpEnvironmentScope&) = delete;

private:
    // The x87 environment as fnstenv stores it: control, status and tag words,
    // the last instruction and operand.
    struct X87Environment {
        uint32_t words[7];
    };
    X87Environment x87_;
    uint32_t mxcsr_;
};
