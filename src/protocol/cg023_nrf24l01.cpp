#include "protocol/interface.h"
#include "config/model.h"

// CG023 and YD-829 quadcopters on the nRF24L01 (XN297). The radio side of this protocol is not
// written yet: the handler answers what is fixed about the protocol, but starting or binding it
// sends nothing.

// clang-format off
static const char *const cg023_opts[] = {
    "Format", "CG023", "YD-829", NULL,
    "Dyn Trims", "Off", "On", NULL,
    NULL,
};
// clang-format on

static const struct proto_fixed cg023_cmds = {
    .reset = NULL,
    .autobind = 1,
    .num_channels = 9,
    .default_channels = 9,
    .reports_id = 1,
    .options = cg023_opts,
    .telemetry_option = -1,
    .telemetry_on = 0,
    .telemetry_type = 0,
};

intptr_t CG023_Cmds(enum ProtoCmds cmd) {
    return PROTOCOL_FixedAnswers(cmd, &cg023_cmds);
}
