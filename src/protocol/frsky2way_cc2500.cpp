#include "protocol/interface.h"
#include "config/model.h"
#include "telemetry.h"

// The two-way FrSky D8 protocol on the CC2500. The radio side of this protocol is not written yet:
// the handler answers what is fixed about the protocol and resets its chip, but starting or
// binding it sends nothing.

enum { PROTO_OPTS_TELEM, PROTO_OPTS_FREQFINE, PROTO_OPTS_FREQCOURSE, PROTO_OPTS_AD2GAIN };
enum { TELEMETRY_OPT_ON, TELEMETRY_OPT_OFF };

// clang-format off
static const char *const frsky_opts[] = {
    "Telemetry", "On", "Off", NULL,
    "Freq-Fine", "-127", "127", NULL,
    "Freq-Course", "-127", "127", NULL,
    "AD2GAIN", "1", "255", NULL,
    NULL,
};
// clang-format on

static const struct proto_fixed frsky2way_cmds = {
    .reset = CC2500_Reset,
    .autobind = 0,
    .num_channels = 8,
    .default_channels = 8,
    .reports_id = 1,
    .options = frsky_opts,
    .telemetry_option = PROTO_OPTS_TELEM,
    .telemetry_on = TELEMETRY_OPT_ON,
    .telemetry_type = TELEM_FRSKY,
};

intptr_t FRSKY2WAY_Cmds(enum ProtoCmds cmd) {
    return PROTOCOL_FixedAnswers(cmd, &frsky2way_cmds);
}
