#include "protocol/interface.h"
#include "config/model.h"

// J6Pro on the CYRF6936. The radio side of this protocol is not written yet: the handler answers
// what is fixed about the protocol and resets its chip, but starting or binding it sends nothing.

static const struct proto_fixed j6pro_cmds = {
    .reset = CYRF_Reset,
    .autobind = 0,
    .num_channels = 12,
    .default_channels = 6,
    .reports_id = 0,
    .options = NULL,
    .telemetry_option = -1,
    .telemetry_on = 0,
    .telemetry_type = 0,
};

intptr_t J6PRO_Cmds(enum ProtoCmds cmd) {
    return PROTOCOL_FixedAnswers(cmd, &j6pro_cmds);
}
