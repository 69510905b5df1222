#include "protocol/protocol.h"

// The manager itself comes with the protocol table; until then no protocol is started and there
// are no dialogs to raise.
void PROTOCOL_InitModules(void) {}

void PROTOCOL_CheckDialogs(void) {}
