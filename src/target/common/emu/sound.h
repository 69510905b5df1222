#ifndef EMU_SOUND_H
#define EMU_SOUND_H

// Prints "Sound: <Hz> Hz <ms> ms" on standard output whenever a sound starts, with or without
// a sound card (for checking alarms from outside).
void SOUND_PrintStarts(int on);

#endif
