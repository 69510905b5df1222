#include "protocol/interface.h"
#include "config/model.h"

// YD717 and related toy aircraft on the nRF24L01. The radio side is not written yet: the handler
// answers what is fixed about the protocol, but starting or binding it sends nothing. Its option
// list (the formats and "USE A.ACK") comes with the radio side.

static const struct proto_fixed yd717_cmds = {
    .reset = NULL,
    .autobind = 1,
    .num_channels = 9,
    .default_channels = 5,
    .reports_id = 1,
    .options = NULL,
    .telemetry_option = -1,
    .telemetry_on = 0,
    .telemetry_type = 0,
};

intptr_t YD717_Cmds(enum ProtoCmds cmd) {
    return PROTOCOL_FixedAnswers(cmd, &yd717_cmds);
}
