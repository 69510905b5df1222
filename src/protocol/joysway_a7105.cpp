#include "protocol/interface.h"
#include "config/model.h"

// Joysway on the A7105. The radio side of this protocol is not written yet: the handler answers
// what is fixed about the protocol and resets its chip, but starting or binding it sends nothing.

static const struct proto_fixed joysway_cmds = {
    .reset = A7105_Reset,
    .autobind = 1,
    .num_channels = 4,
    .default_channels = 4,
    .reports_id = 1,
    .options = NULL,
    .telemetry_option = -1,
    .telemetry_on = 0,
    .telemetry_type = 0,
};

intptr_t JOYSWAY_Cmds(enum ProtoCmds cmd) {
    return PROTOCOL_FixedAnswers(cmd, &joysway_cmds);
}
