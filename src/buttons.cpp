#include "buttons.h"

// The scanner and its handler chain come with the button module proper.
void BUTTON_Handler(void) {}
