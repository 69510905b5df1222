#include "protocol/interface.h"
#include "config/model.h"

// HonTai quadcopters on the nRF24L01. The radio side of this protocol is not written yet: the
// handler answers what is fixed about the protocol, but starting or binding it sends nothing.

// clang-format off
static const char *const hontai_opts[] = {
    "Format", "Hontai", "JJRCX1", "FQ777-951", NULL,
    NULL,
};
// clang-format on

static const struct proto_fixed hontai_cmds = {
    .reset = NULL,
    .autobind = 1,
    .num_channels = 11,
    .default_channels = 11,
    .reports_id = 1,
    .options = hontai_opts,
    .telemetry_option = -1,
    .telemetry_on = 0,
    .telemetry_type = 0,
};

intptr_t HonTai_Cmds(enum ProtoCmds cmd) {
    return PROTOCOL_FixedAnswers(cmd, &hontai_cmds);
}
