#include "music.h"

// The sequencer arrives with the sound file; start-up and shutdown already ask for their tunes.
void MUSIC_Play(enum Music music) { (void)music; }
