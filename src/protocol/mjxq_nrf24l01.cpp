#include "protocol/interface.h"
#include "config/model.h"

// MJX quadcopters on the nRF24L01. The radio side of this protocol is not written yet: the handler
// answers what is fixed about the protocol, but starting or binding it sends nothing.

// clang-format off
static const char *const mjxq_opts[] = {
    "Format", "WLH08", "X600", "X800", "H26D", "H26WH", "E010", NULL,
    NULL,
};
// clang-format on

static const struct proto_fixed mjxq_cmds = {
    .reset = NULL,
    .autobind = 1,
    .num_channels = 12,
    .default_channels = 12,
    .reports_id = 1,
    .options = mjxq_opts,
    .telemetry_option = -1,
    .telemetry_on = 0,
    .telemetry_type = 0,
};

intptr_t MJXq_Cmds(enum ProtoCmds cmd) {
    return PROTOCOL_FixedAnswers(cmd, &mjxq_cmds);
}
