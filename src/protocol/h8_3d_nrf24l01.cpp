#include "protocol/interface.h"
#include "config/model.h"

// H8 3D quadcopters on the nRF24L01 (XN297). The radio side of this protocol is not written yet:
// the handler answers what is fixed about the protocol, but starting or binding it sends nothing.

static const struct proto_fixed h8_3d_cmds = {
    .reset = NULL,
    .autobind = 1,
    .num_channels = 11,
    .default_channels = 11,
    .reports_id = 1,
    .options = NULL,
    .telemetry_option = -1,
    .telemetry_on = 0,
    .telemetry_type = 0,
};

intptr_t H8_3D_Cmds(enum ProtoCmds cmd) {
    return PROTOCOL_FixedAnswers(cmd, &h8_3d_cmds);
}
