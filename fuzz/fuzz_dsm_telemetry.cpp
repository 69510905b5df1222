// DSM telemetry frames of any bytes and any reported length: receiving one never reads past
// the 16-byte buffer, never crashes, overflows or hangs. The first input byte is the receive
// count the chip reports, the second switches the flight-log filter; the rest is the frame.

#include "target/sim/sim.h"
#include "config/model.h"
#include "protocol/protocol.h"
#include "protocol/spi/cyrf6936.h"

#include <stdlib.h>
#include <string.h>
#include <vector>

namespace {

bool ready = false;

int status_reads() {
    int n = 0;
    for (const sim::BusTransaction &t : sim::BusTransactions(CYRF6936))
        n += t.out.size() == 2 && t.out[0] == CYRF_07_RX_IRQ_STATUS;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!ready) {
        sim::Reset();
        memset(&Model, 0, sizeof(Model));
        memset(&Transmitter, 0, sizeof(Transmitter));
        Transmitter.module_enable[CYRF6936] = {0x1000, 0x0001};
        Model.protocol = PROTOCOL_DSMX;
        Model.num_channels = 7;
        Model.proto_opts[0] = 1; // telemetry on
        PROTOCOL_Init(0);
        ready = true;
    }
    u8 count = size > 0 ? data[0] : 16;
    Model.proto_opts[3] = size > 1 ? data[1] & 1 : 0;
    std::vector<u8> frame(data + (size > 2 ? 2 : size), data + size);
    sim::ClearBusLog();
    sim::AnswerCommand(CYRF6936, CYRF_07_RX_IRQ_STATUS, {0x02}, 2);
    sim::AnswerCommand(CYRF6936, CYRF_09_RX_COUNT, {count});
    sim::AnswerCommand(CYRF6936, CYRF_21_RX_BUFFER, frame);
    for (int guard = 0; status_reads() == 0; guard++) {
        if (guard > 100) abort(); // the frame must reach a receive window
        sim::Advance(1000);
    }
    for (const sim::BusTransaction &t : sim::BusTransactions(CYRF6936))
        if (t.out[0] == CYRF_21_RX_BUFFER && t.out.size() > 17) abort();
    return 0;
}
