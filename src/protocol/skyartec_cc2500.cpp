#include "protocol/interface.h"
#include "config/model.h"

// Skyartec on the CC2500. The radio side of this protocol is not written yet: the handler answers
// what is fixed about the protocol and resets its chip, but starting or binding it sends nothing.

static const struct proto_fixed skyartec_cmds = {
    .reset = CC2500_Reset,
    .autobind = 0,
    .num_channels = 7,
    .default_channels = 7,
    .reports_id = 1,
    .options = NULL,
    .telemetry_option = -1,
    .telemetry_on = 0,
    .telemetry_type = 0,
};

intptr_t SKYARTEC_Cmds(enum ProtoCmds cmd) {
    return PROTOCOL_FixedAnswers(cmd, &skyartec_cmds);
}
