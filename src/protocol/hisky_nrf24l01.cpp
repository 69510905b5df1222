#include "protocol/interface.h"
#include "config/model.h"

// HiSky on the nRF24L01. The radio side of this protocol is not written yet: the handler answers
// what is fixed about the protocol, but starting or binding it sends nothing.

// clang-format off
static const char *const hisky_opts[] = {
    "Format", "Default", "HK310 3Ch", NULL,
    NULL,
};
// clang-format on

static const struct proto_fixed hisky_cmds = {
    .reset = NULL,
    .autobind = 0,
    .num_channels = 7,
    .default_channels = 6,
    .reports_id = 1,
    .options = hisky_opts,
    .telemetry_option = -1,
    .telemetry_on = 0,
    .telemetry_type = 0,
};

intptr_t HiSky_Cmds(enum ProtoCmds cmd) {
    return PROTOCOL_FixedAnswers(cmd, &hisky_cmds);
}
