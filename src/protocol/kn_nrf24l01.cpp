#include "protocol/interface.h"
#include "config/model.h"

// KN (WLToys and Feilun) helicopters on the nRF24L01. The radio side is not written yet: the
// handler answers what is fixed about the protocol, but starting or binding it sends nothing. Its
// option list comes with the radio side.

static const struct proto_fixed kn_cmds = {
    .reset = NULL,
    .autobind = 0,
    .num_channels = 11,
    .default_channels = 11,
    .reports_id = 1,
    .options = NULL,
    .telemetry_option = -1,
    .telemetry_on = 0,
    .telemetry_type = 0,
};

intptr_t KN_Cmds(enum ProtoCmds cmd) {
    return PROTOCOL_FixedAnswers(cmd, &kn_cmds);
}
