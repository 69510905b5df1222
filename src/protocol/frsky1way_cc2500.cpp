#include "protocol/interface.h"
#include "config/model.h"

// The one-way FrSky V8 protocol on the CC2500. The radio side is not written yet: the handler
// answers what is fixed about the protocol and resets its chip, but starting or binding it sends
// nothing. It publishes no options; the model file may still set the two frequency trims it reads
// from proto_opts[0] and [1].

static const struct proto_fixed frsky1way_cmds = {
    .reset = CC2500_Reset,
    .autobind = 0,
    .num_channels = 8,
    .default_channels = 8,
    .reports_id = 1,
    .options = NULL,
    .telemetry_option = -1,
    .telemetry_on = 0,
    .telemetry_type = 0,
};

intptr_t FRSKY1WAY_Cmds(enum ProtoCmds cmd) {
    return PROTOCOL_FixedAnswers(cmd, &frsky1way_cmds);
}
