#include "protocol/interface.h"
#include "config/model.h"

// MT99xx quadcopters on the nRF24L01 (XN297). The radio side of this protocol is not written yet:
// the handler answers what is fixed about the protocol, but starting or binding it sends nothing.

// clang-format off
static const char *const mt99xx_opts[] = {
    "Format", "MT9916", "H7", "YZ i6S", "LS114", NULL,
    NULL,
};
// clang-format on

static const struct proto_fixed mt99xx_cmds = {
    .reset = NULL,
    .autobind = 1,
    .num_channels = 9,
    .default_channels = 9,
    .reports_id = 1,
    .options = mt99xx_opts,
    .telemetry_option = -1,
    .telemetry_on = 0,
    .telemetry_type = 0,
};

intptr_t MT99XX_Cmds(enum ProtoCmds cmd) {
    return PROTOCOL_FixedAnswers(cmd, &mt99xx_cmds);
}
