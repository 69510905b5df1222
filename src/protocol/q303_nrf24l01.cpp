#include "protocol/interface.h"
#include "config/model.h"

// Q303 and related quadcopters on the nRF24L01 (XN297). The radio side of this protocol is not
// written yet: the handler answers what is fixed about the protocol, but starting or binding it
// sends nothing.

// clang-format off
static const char *const q303_opts[] = {
    "Format", "Q303", "CX35", "CX10D", "CX10WD", NULL,
    NULL,
};
// clang-format on

static const struct proto_fixed q303_cmds = {
    .reset = NULL,
    .autobind = 1,
    .num_channels = 11,
    .default_channels = 11,
    .reports_id = 1,
    .options = q303_opts,
    .telemetry_option = -1,
    .telemetry_on = 0,
    .telemetry_type = 0,
};

intptr_t Q303_Cmds(enum ProtoCmds cmd) {
    return PROTOCOL_FixedAnswers(cmd, &q303_cmds);
}
