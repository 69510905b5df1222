#include "protocol/interface.h"
#include "config/model.h"

// FQ777 quadcopters on the nRF24L01. The radio side of this protocol is not written yet: the
// handler answers what is fixed about the protocol, but starting or binding it sends nothing.

// clang-format off
static const char *const fq777_opts[] = {
    "Format", "124 SSV", NULL,
    NULL,
};
// clang-format on

static const struct proto_fixed fq777_cmds = {
    .reset = NULL,
    .autobind = 1,
    .num_channels = 10,
    .default_channels = 10,
    .reports_id = 1,
    .options = fq777_opts,
    .telemetry_option = -1,
    .telemetry_on = 0,
    .telemetry_type = 0,
};

intptr_t FQ777_Cmds(enum ProtoCmds cmd) {
    return PROTOCOL_FixedAnswers(cmd, &fq777_cmds);
}
