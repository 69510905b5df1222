#include "protocol/interface.h"
#include "config/model.h"

// H377 on the nRF24L01. The radio side of this protocol is not written yet: the handler answers
// what is fixed about the protocol, but starting or binding it sends nothing.

static const struct proto_fixed h377_cmds = {
    .reset = NULL,
    .autobind = 0,
    .num_channels = 6,
    .default_channels = 6,
    .reports_id = 1,
    .options = NULL,
    .telemetry_option = -1,
    .telemetry_on = 0,
    .telemetry_type = 0,
};

intptr_t H377_Cmds(enum ProtoCmds cmd) {
    return PROTOCOL_FixedAnswers(cmd, &h377_cmds);
}
