#include "protocol/interface.h"
#include "config/model.h"

// CX10 and related quadcopters on the nRF24L01 (XN297). The radio side of this protocol is not
// written yet: the handler answers what is fixed about the protocol, but starting or binding it
// sends nothing.

// clang-format off
static const char *const cx10_opts[] = {
    "Format", "Green", "Blue-A", "DM007", "Q282", "JC3015-1", "JC3015-2", "MK33041", "Q242", NULL,
    NULL,
};
// clang-format on

static const struct proto_fixed cx10_cmds = {
    .reset = NULL,
    .autobind = 1,
    .num_channels = 12,
    .default_channels = 5,
    .reports_id = 1,
    .options = cx10_opts,
    .telemetry_option = -1,
    .telemetry_on = 0,
    .telemetry_type = 0,
};

intptr_t CX10_Cmds(enum ProtoCmds cmd) {
    return PROTOCOL_FixedAnswers(cmd, &cx10_cmds);
}
