#include "protocol/interface.h"
#include "config/model.h"
#include "telemetry.h"

// DSM2 and DSMX on the CYRF6936, one handler for both. The radio side of this protocol is not
// written yet: the handler answers what is fixed about the protocol and resets its chip, but
// starting or binding it sends nothing.

enum { PROTOOPTS_TELEMETRY };
enum { TELEMETRY_OPT_OFF, TELEMETRY_OPT_ON };

// clang-format off
static const char *const dsm_opts[] = {
    "Telemetry", "Off", "On", NULL,
    "OrangeRx", "No", "Yes", NULL,
    "HighSpeed", "Off", "On", NULL,
    "F.Log filter", "Off", "On", NULL,
    NULL,
};
// clang-format on

static const struct proto_fixed dsm2_cmds = {
    .reset = CYRF_Reset,
    .autobind = 0,
    .num_channels = 12,
    .default_channels = 7,
    .reports_id = 1,
    .options = dsm_opts,
    .telemetry_option = PROTOOPTS_TELEMETRY,
    .telemetry_on = TELEMETRY_OPT_ON,
    .telemetry_type = TELEM_DSM,
};

intptr_t DSM2_Cmds(enum ProtoCmds cmd) {
    return PROTOCOL_FixedAnswers(cmd, &dsm2_cmds);
}
