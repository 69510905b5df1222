#include "protocol/interface.h"
#include "config/model.h"
#include "telemetry.h"

// iNAV flight controllers on the nRF24L01. The radio side is not written yet: the handler answers
// what is fixed about the protocol, but starting or binding it sends nothing. The two address
// options hold the address drawn at each start (two 16-bit halves whose high bytes have bit 7
// clear).

enum { PROTOOPTS_TELEMETRY };
enum { TELEMETRY_OPT_ON, TELEMETRY_OPT_OFF };

// clang-format off
static const char *const inav_opts[] = {
    "Telemetry", "On", "Off", NULL,
    "RxTx Addr1", "0", "32767", NULL,
    "RxTx Addr2", "0", "32767", NULL,
    NULL,
};
// clang-format on

static const struct proto_fixed inav_cmds = {
    .reset = NULL,
    .autobind = 1,
    .num_channels = 16,
    .default_channels = 16,
    .reports_id = 0,
    .options = inav_opts,
    .telemetry_option = PROTOOPTS_TELEMETRY,
    .telemetry_on = TELEMETRY_OPT_ON,
    .telemetry_type = TELEM_DSM,
};

intptr_t INAV_Cmds(enum ProtoCmds cmd) {
    return PROTOCOL_FixedAnswers(cmd, &inav_cmds);
}
