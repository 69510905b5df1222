#ifndef GUI_TEXTSEL_H
#define GUI_TEXTSEL_H

// Value selectors: a text between two arrows, stepped with the arrows or the buttons.

#include "common.h"

// The stepping rule of every value callback: dir +-1 moves by shortstep, +-2 by longstep,
// within min..max; with shortstep >= 2 the result snaps to a multiple of it.
s32 GUI_TextSelectHelper(s32 value, s32 min, s32 max, s8 dir, u32 shortstep, u32 longstep,
                         u8 *_changed);

#endif
