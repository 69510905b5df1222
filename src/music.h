#ifndef MUSIC_H
#define MUSIC_H

// Tunes and beeps from media/sound.ini, played through the buzzer.
//
//   MUSIC_Play     reads the event's section of the sound file and starts playing it
//   MUSIC_Beep     plays a number of equal beeps of one note, with pauses between them
//   next_note_cb   the sequencer step the tone output calls at the end of each note

#include "common.h"

enum Music {
    MUSIC_STARTUP,
    MUSIC_SHUTDOWN,
    MUSIC_VOLUME,
    MUSIC_ALARM1,
    MUSIC_ALARM2,
    MUSIC_ALARM3,
    MUSIC_ALARM4,
    MUSIC_BATT_ALARM,
    MUSIC_DONE_BINDING,
    MUSIC_TIMER_WARNING,
    MUSIC_KEY_PRESSING,
    MUSIC_SAVING,
    MUSIC_MAXLEN,
    MUSIC_TELEMALARM1,
    MUSIC_TELEMALARM2,
    MUSIC_TELEMALARM3,
    MUSIC_TELEMALARM4,
    MUSIC_TELEMALARM5,
    MUSIC_TELEMALARM6,
    MUSIC_TOTAL,
};

#define SOUND_FILE "media/sound.ini"

void MUSIC_Play(enum Music music);
void MUSIC_Beep(const char *note, u16 duration, u16 interval, u8 count);
u16 next_note_cb(void);

#endif
