#include "protocol/protocol.h"

// The manager itself comes with the protocol table; until then no protocol is started and there
// are no dialogs to raise.
void PROTOCOL_InitModules(void) {}

void PROTOCOL_CheckDialogs(void) {}

u8 PROTOCOL_WaitingForSafe(void) { return 0; }

int PROTOCOL_GetTelemetryState(void) { return PROTO_TELEM_UNSUPPORTED; }
