#include "gui/textsel.h"

// Floor division, so that negative values snap like positive ones.
static s64 floor_div(s64 a, s64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

s32 GUI_TextSelectHelper(s32 value, s32 min, s32 max, s8 dir, u32 shortstep, u32 longstep,
                         u8 *_changed) {
    s64 v = value;
    if (dir > 0 && value < max)
        v += dir == 1 ? shortstep : longstep;
    else if (dir < 0 && value > min)
        v -= dir == -1 ? shortstep : longstep;
    if (v > max)
        v = max;
    else if (v < min)
        v = min;
    else if (shortstep >= 2)
        v = floor_div(v + shortstep / 2, shortstep) * shortstep;
    if (_changed) *_changed = v != value;
    return (s32)v;
}
