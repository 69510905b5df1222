#include "protocol/interface.h"
#include "config/model.h"

// Syma X quadcopters on the nRF24L01. The radio side of this protocol is not written yet: the
// handler answers what is fixed about the protocol, but starting or binding it sends nothing.

// clang-format off
static const char *const symax_opts[] = {
    "SymaX5C", "Off", "On", NULL,
    NULL,
};
// clang-format on

static const struct proto_fixed symax_cmds = {
    .reset = NULL,
    .autobind = 1,
    .num_channels = 9,
    .default_channels = 6,
    .reports_id = 1,
    .options = symax_opts,
    .telemetry_option = -1,
    .telemetry_on = 0,
    .telemetry_type = 0,
};

intptr_t SYMAX_Cmds(enum ProtoCmds cmd) {
    return PROTOCOL_FixedAnswers(cmd, &symax_cmds);
}
