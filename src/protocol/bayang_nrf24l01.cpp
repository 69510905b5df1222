#include "protocol/interface.h"
#include "config/model.h"
#include "telemetry.h"

// Bayang quadcopters on the nRF24L01 (XN297). The radio side of this protocol is not written yet:
// the handler answers what is fixed about the protocol, but starting or binding it sends nothing.

enum { PROTOOPTS_TELEMETRY };
enum { TELEMETRY_OPT_OFF, TELEMETRY_OPT_ON };

// clang-format off
static const char *const bayang_opts[] = {
    "Telemetry", "Off", "On", NULL,
    NULL,
};
// clang-format on

static const struct proto_fixed bayang_cmds = {
    .reset = NULL,
    .autobind = 1,
    .num_channels = 11,
    .default_channels = 11,
    .reports_id = 1,
    .options = bayang_opts,
    .telemetry_option = PROTOOPTS_TELEMETRY,
    .telemetry_on = TELEMETRY_OPT_ON,
    .telemetry_type = TELEM_DSM,
};

intptr_t Bayang_Cmds(enum ProtoCmds cmd) {
    return PROTOCOL_FixedAnswers(cmd, &bayang_cmds);
}
