#ifndef PROTOCOL_PROTOCOL_H
#define PROTOCOL_PROTOCOL_H

// The protocol manager: which radio protocol runs, on which transceiver module, and whether it
// may start yet.
//
//   PROTOCOL_InitModules   start-up probe of every configured module, then the first start
//   PROTOCOL_Init          (re)start the model's protocol, unless a safety source is unsafe
//   PROTOCOL_DeInit        stop it (timer first)
//   PROTOCOL_BeginModelChange / EndModelChange   around every replacement of Model: the
//                          protocol stops and the tick's mixer pass is held until the end
//   PROTOCOL_Load          select the handler of Model.protocol without starting it
//   PROTOCOL_CheckDialogs  module, safety and binding dialogs, every user-interface tick
//   PROTOCOL_Bind, PROTOCOL_SetBindState, PROTOCOL_Binding, PROTOCOL_SticksMoved   binding
//   PROTOCOL_NumChannels ... PROTOCOL_GetTelemetryType   questions about the loaded protocol
//   PROTOCOL_GetOption     one group of an option list, with its range or list of names
//   PROTOCOL_HasRadio      whether a protocol's radio side is built (it sends when started)
//   PROTOCOL_SetSwitch, PROTO_CS_HI, PROTO_CS_LO   module selection for the chip drivers

#include "common.h"

enum Protocols : u32 {
    PROTOCOL_NONE,
    PROTOCOL_ZARN,
    PROTOCOL_WK2801,
    PROTOCOL_WK2601,
    PROTOCOL_WK2401,
    PROTOCOL_DSM2,
    PROTOCOL_DSMX,
    PROTOCOL_J6PRO,
    PROTOCOL_FLYSKY,
    PROTOCOL_AFHDS2A,
    PROTOCOL_HUBSAN,
    PROTOCOL_JOYSWAY,
    PROTOCOL_FRSKY2WAY,
    PROTOCOL_FRSKY1WAY,
    PROTOCOL_FRSKYX,
    PROTOCOL_SKYARTEC,
    PROTOCOL_SFHSS,
    PROTOCOL_V202,
    PROTOCOL_SLT,
    PROTOCOL_HiSky,
    PROTOCOL_YD717,
    PROTOCOL_SymaX,
    PROTOCOL_CFlie,
    PROTOCOL_H377,
    PROTOCOL_HM830,
    PROTOCOL_KN,
    PROTOCOL_ESKY150,
    PROTOCOL_ESKY,
    PROTOCOL_BLUEFLY,
    PROTOCOL_CX10,
    PROTOCOL_CG023,
    PROTOCOL_HONTAI,
    PROTOCOL_FY326,
    PROTOCOL_BAYANG,
    PROTOCOL_H8_3D,
    PROTOCOL_MJXQ,
    PROTOCOL_MT99XX,
    PROTOCOL_ASSAN,
    PROTOCOL_FQ777,
    PROTOCOL_INAV,
    PROTOCOL_Q303,
    PROTOCOL_PPM,
    PROTOCOL_USBHID,
    PROTOCOL_TESTRF,
    PROTOCOL_COUNT,
};

// Transceiver modules; also the index of Transmitter.module_enable and module_config.
// TX_MODULE_LAST stands for "no transceiver needed".
enum {
    CYRF6936,
    A7105,
    CC2500,
    NRF24L01,
    MULTIMOD,
    TX_MODULE_LAST,
};

// What the manager asks a protocol's command handler.
enum ProtoCmds {
    PROTOCMD_INIT,            // start transmitting
    PROTOCMD_DEINIT,          // stop; 1 chip reset, -1 reset failed, 0 not handled
    PROTOCMD_BIND,            // start (again) in bind mode
    PROTOCMD_CHECK_AUTOBIND,  // 1: binds at every start
    PROTOCMD_NUMCHAN,         // maximum channel count
    PROTOCMD_DEFAULT_NUMCHAN, // channel count of a newly chosen protocol
    PROTOCMD_CURRENT_ID,      // transmitter id in use, 0 if none
    PROTOCMD_GETOPTIONS,      // the option list, or null
    PROTOCMD_SETOPTIONS,      // an option changed
    PROTOCMD_TELEMETRYSTATE,  // PROTO_TELEM_ON, _OFF or _UNSUPPORTED
    PROTOCMD_TELEMETRYTYPE,   // TELEM_FRSKY, TELEM_ZARN or TELEM_DSM
    PROTOCMD_RESET,           // probe the chip: 1 answered, -1 missing, 0 not handled
    PROTOCMD_RADIO_BUILT,     // 1: the radio side is built and sends when started
};

// Every protocol exports one handler; its pointer-sized result is a number or a pointer,
// depending on the command, and 0 for a command it does not handle.
typedef intptr_t (*ProtoCmdsFn)(enum ProtoCmds cmd);

#define PROTO_TELEM_UNSUPPORTED (-1)
#define PROTO_TELEM_OFF         0
#define PROTO_TELEM_ON          1

// A bind period without end (PROTOCOL_SetBindState, PROTOCOL_Binding).
#define PROTO_BIND_FOREVER 0xFFFFFFFFu

// The argument of SPI_ProtoGetPinConfig.
enum PinConfigState {
    CSN_PIN,
    ENABLED_PIN,
    DISABLED_PIN,
    RESET_PIN,
};

// Model.safety entries.
enum Safety {
    SAFE_NONE,
    SAFE_MIN,
    SAFE_ZERO,
    SAFE_MAX,
};

// Stick order of the first five channels, as input identifiers.
#define PROTO_MAP_LEN 5
extern const u8 EATRG[PROTO_MAP_LEN];
extern const u8 TAERG[PROTO_MAP_LEN];
extern const u8 AETRG[PROTO_MAP_LEN];

// By protocol identifier: the display name (also the name in model files) and the channel
// map (null for protocols without one).
extern const char *const ProtocolNames[PROTOCOL_COUNT];
extern const u8 *const ProtocolChannelMap[PROTOCOL_COUNT];

// One option of an option list. An option list is groups of strings: the label, one string
// per value, a null pointer; an empty group (a second null pointer) ends the list. A group of
// exactly two numbers (not both "0"), or of three numbers whose third is not 0, is a numeric
// range: the option holds the number. The third number packs the small step in its low 16 bits
// and, above 65535, the large step in its high 16 bits. Any other group is a list of names and
// the option holds the index of the name.
struct ProtoOption {
    const char *label;
    const char *const *values; // the group's value strings
    int num_values;
    u8 is_range;
    s32 min, max;  // ranges only
    u16 step;      // ranges only: small step, at least 1
    u16 fast_step; // ranges only: long-press step, at least 1
};

void PROTOCOL_Init(u8 force);
void PROTOCOL_DeInit(void);
void PROTOCOL_BeginModelChange(void);
void PROTOCOL_EndModelChange(void);
int PROTOCOL_ModelChanging(void);
void PROTOCOL_Load(int no_dlg);
void PROTOCOL_InitModules(void);
void PROTOCOL_CheckDialogs(void);
u8 PROTOCOL_WaitingForSafe(void);
u64 PROTOCOL_CheckSafe(void);

int PROTOCOL_MapChannel(int input, int default_ch);
u8 PROTOCOL_AutoBindEnabled(void);
void PROTOCOL_Bind(void);
int PROTOCOL_NumChannels(void);
int PROTOCOL_DefaultNumChannels(void);
u32 PROTOCOL_CurrentID(void);
const char **PROTOCOL_GetOptions(void);
void PROTOCOL_SetOptions(void);
int PROTOCOL_GetTelemetryState(void);
int PROTOCOL_GetTelemetryType(void);

u32 PROTOCOL_Binding(void);
void PROTOCOL_SetBindState(u32 msec);
int PROTOCOL_SticksMoved(int init);

int PROTOCOL_HasModule(int protocol);
// 1 when the protocol sends once started: its handler answers 1 to PROTOCMD_RADIO_BUILT.
// 0 for PROTOCOL_NONE, out-of-range values and every protocol whose radio side is not built.
int PROTOCOL_HasRadio(enum Protocols protocol);
int PROTOCOL_HasPowerAmp(int protocol);
int PROTOCOL_SetSwitch(int module);
void PROTO_CS_HI(int module);
void PROTO_CS_LO(int module);

// Option k (0-based) of an option list into opt; 0 when the list has no option k.
int PROTOCOL_GetOption(const char *const *list, int k, struct ProtoOption *opt);

#endif
