#ifndef EMU_GAMEPAD_H
#define EMU_GAMEPAD_H

// Gamepads and joysticks as sticks, switches and buttons, read from the Linux input event
// devices (/dev/input/event*) on the main thread. Devices that look like a joystick are picked
// up when they appear and let go when they disappear. A mapping says what each axis and button
// does:
//
//   aN=I   absolute axis N moves stick input I (1..4); aN=-I the same, reversed
//   bN=K   button N acts as key K: a letter or other key of the keyboard map (Shift letters
//          as capitals), or ENTER, EXIT, LEFT, RIGHT, UP, DOWN
//
// entries separated by commas, blanks or new lines; "#" starts a comment.
//
//   GAMEPAD_SetMapping   take a mapping instead of the default one; 0 and a reason if bad
//   GAMEPAD_SetDevice    read only this device (an event device or a pipe of recorded events)
//   GAMEPAD_Start        begin watching for devices (once the window is up)
//   GAMEPAD_Describe     the mapping in force, for the help text

#include <stddef.h>

#define GAMEPAD_DEFAULT_MAPPING                                                                    \
    "a0=4 a1=-2 a3=1 a4=-3 b304=ENTER b305=EXIT b307=x b308=z b310=b b311=n b288=ENTER b289=EXIT"

int GAMEPAD_SetMapping(const char *text, char *why, size_t why_len);
void GAMEPAD_SetDevice(const char *path);
void GAMEPAD_Start(void);
void GAMEPAD_Describe(char *text, size_t len);

#endif
