// FrSky telemetry of any bytes: the S.Port stream, single S.Port packets and the sensor-hub
// stream never read past a buffer, never crash, overflow or hang, and keep every value within
// the record. The first input byte chooses the parser (0 S.Port stream, 1 S.Port packets of 8
// bytes, 2 hub stream), the second the second-input gain; the rest is the data.

#include "target/sim/sim.h"
#include "protocol/frsky_telemetry.h"
#include "telemetry.h"

#include <stdlib.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        sim::Reset();
        ready = true;
    }
    static struct frsky_hub hub;
    u8 mode = size > 0 ? data[0] % 3 : 0;
    FRSKY_HubInit(&hub, size > 1 ? (u16)(data[1] * 8) : 100);
    memset(&Telemetry, 0, sizeof(Telemetry));
    TELEMETRY_SetType(TELEM_FRSKY);
    for (size_t i = 2; i < size; i++) {
        if (mode == 0) {
            FRSKY_ParseSportByte(&hub, data[i]);
        } else if (mode == 2) {
            FRSKY_ParseHubByte(&hub, data[i]);
        } else if (i + FRSKY_SPORT_PACKET_LEN <= size) {
            FRSKY_ProcessSportPacket(&hub, data + i);
            i += FRSKY_SPORT_PACKET_LEN - 1;
        }
        if (hub.sportRxBufferCount > FRSKY_SPORT_PACKET_LEN) abort();
    }
    return 0;
}
