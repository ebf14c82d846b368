// SPDX-License-Identifier: MIT
#include "progressbar.h"

// Steps in 64-bit arithmetic, so passing the maximum wraps to the minimum without overflow.
void ProgressBar::stepIt()
{
    // After reset(), value() lies below the minimum.
    const int current = value() < minimum() ? minimum() : value();
    const long long next = static_cast<long long>(current) + step_;
    setValue(next > maximum() ? minimum() : static_cast<int>(next));
}
