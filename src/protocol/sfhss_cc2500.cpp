#include "protocol/interface.h"
#include "config/model.h"

// Futaba S-FHSS on the CC2500. The radio side of this protocol is not written yet: the handler
// answers what is fixed about the protocol and resets its chip, but starting or binding it sends
// nothing.

// clang-format off
static const char *const sfhss_opts[] = {
    "Freq-Fine", "-127", "127", NULL,
    "Freq-Coarse", "-127", "127", NULL,
    NULL,
};
// clang-format on

static const struct proto_fixed sfhss_cmds = {
    .reset = CC2500_Reset,
    .autobind = 1,
    .num_channels = 8,
    .default_channels = 8,
    .reports_id = 1,
    .options = sfhss_opts,
    .telemetry_option = -1,
    .telemetry_on = 0,
    .telemetry_type = 0,
};

intptr_t SFHSS_Cmds(enum ProtoCmds cmd) {
    return PROTOCOL_FixedAnswers(cmd, &sfhss_cmds);
}
