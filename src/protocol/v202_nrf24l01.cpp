#include "protocol/interface.h"
#include "config/model.h"

// V202 and JXD-506 toy aircraft on the nRF24L01. The radio side of this protocol is not written
// yet: the handler answers what is fixed about the protocol, but starting or binding it sends
// nothing.

// clang-format off
static const char *const v202_opts[] = {
    "Format", "V202", "JXD-506", NULL,
    "Re-bind", "No", "Yes", NULL,
    "250kbps", "No", "Yes", NULL,
    NULL,
};
// clang-format on

static const struct proto_fixed v202_cmds = {
    .reset = NULL,
    .autobind = 0,
    .num_channels = 12,
    .default_channels = 6,
    .reports_id = 1,
    .options = v202_opts,
    .telemetry_option = -1,
    .telemetry_on = 0,
    .telemetry_type = 0,
};

intptr_t V202_Cmds(enum ProtoCmds cmd) {
    return PROTOCOL_FixedAnswers(cmd, &v202_cmds);
}
