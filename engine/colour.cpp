// SPDX-License-Identifier: MIT
#include "colour.h"

// Maps a scheme number to the multiplier colourValue applies to an iteration count; 10 and other
// numbers without a case share scheme 3's value.
int32_t colourMultiplier(int32_t scheme)
{
    switch (scheme) {
    case 0: return 0x010101;
    case 1: return 0x090909;
    case 2: return 0x000801;
    case 3: return 0x120909;
    case 4: return 0x090912;
    case 5: return 0x090012;
    case 6: return 0x090900;
    case 7: return 0x090009;
    case 8: return 0x000909;
    case 9: return 0x091209;
    case 11: return 0x010100;
    case 12: return 0x000101;
    default: return 0x120909;
    }
}
