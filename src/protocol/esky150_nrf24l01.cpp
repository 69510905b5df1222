#include "protocol/interface.h"
#include "config/model.h"

// ESky 150 helicopters on the nRF24L01. The radio side of this protocol is not written yet: the
// handler answers what is fixed about the protocol, but starting or binding it sends nothing.

// clang-format off
static const char *const esky150_opts[] = {
    "Re-bind", "No", "Yes", NULL,
    NULL,
};
// clang-format on

static const struct proto_fixed esky150_cmds = {
    .reset = NULL,
    .autobind = 0,
    .num_channels = 7,
    .default_channels = 4,
    .reports_id = 1,
    .options = esky150_opts,
    .telemetry_option = -1,
    .telemetry_on = 0,
    .telemetry_type = 0,
};

intptr_t ESKY150_Cmds(enum ProtoCmds cmd) {
    return PROTOCOL_FixedAnswers(cmd, &esky150_cmds);
}
