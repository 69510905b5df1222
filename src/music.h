#ifndef MUSIC_H
#define MUSIC_H

// Tunes and beeps from media/sound.ini, played through the buzzer.

#include "common.h"

enum Music {
    MUSIC_STARTUP,
    MUSIC_SHUTDOWN,
};

void MUSIC_Play(enum Music music);

#endif
