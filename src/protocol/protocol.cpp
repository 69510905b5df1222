/*
 * Decides which protocol handler is in charge and when it may start. One table yields the
 * handlers, names and channel maps; PROTOCOL_Load picks the handler for Model.protocol, and
 * PROTOCOL_Init stops the old run, loads, checks the safety sources and then sends PROTOCMD_INIT.
 * Progress is kept in proto_state, which PROTOCOL_CheckDialogs polls to show dialogs and to start
 * the protocol once the module dialog has closed. At power-up PROTOCOL_InitModules probes the
 * chips by loading protocols in turn, then restores the model's own. Most questions about the
 * current protocol are passed on to its handler, with a fallback when none is loaded.
 */
#include "protocol/protocol.h"
#include "protocol/interface.h"
#include "config/hardware.h"
#include "config/model.h"
#include "inputs.h"
#include "mixer.h"
#include "music.h"
#include "telemetry.h"
#include "pages/320x240x16/dialogs.h"

#include <string.h>

// proto_state
#define PSTATE_LOADED    0x01 // PROTOCOL_Init has run
#define PSTATE_READY     0x02 // the safety check passed and the protocol was started
#define PSTATE_BINDING   0x04 // a bind period runs
#define PSTATE_BINDDLG   0x08 // the binding dialog is up
#define PSTATE_MODULEDLG 0x10 // the missing-module dialog is up; nothing starts meanwhile

#define SWITCH_OUTPUT_PORT  0xFFFFFFFFu // enable port of a module selected through the switch
#define SWITCH_SETTLE_LOOPS 20
#define SWITCH_ALL_CSN      0x0F
#define STICK_MOVED_LIMIT   3000 // 15 % of the raw stick range
#define SAFE_LIMIT_PERCENT  98   // min/max are safe only beyond this
#define SAFE_ZERO_PERCENT   1

// The position in a map is the output channel: throttle is the third channel in EATRG and AETRG
// and the first in TAERG. PROTOCOL_MapChannel searches these arrays.
const u8 EATRG[PROTO_MAP_LEN] = {INP_ELEVATOR, INP_AILERON, INP_THROTTLE, INP_RUDDER, INP_GEAR1};
const u8 TAERG[PROTO_MAP_LEN] = {INP_THROTTLE, INP_AILERON, INP_ELEVATOR, INP_RUDDER, INP_GEAR1};
const u8 AETRG[PROTO_MAP_LEN] = {INP_AILERON, INP_ELEVATOR, INP_THROTTLE, INP_RUDDER, INP_GEAR1};

// One row per protocol, in identifier order: identifier, display name, handler, transceiver
// module and channel map.
// clang-format off
#define PROTOCOL_TABLE(ROW)                                                      \
    ROW(PROTOCOL_NONE,      "None",     NULL,           TX_MODULE_LAST, NULL)   \
    ROW(PROTOCOL_ZARN,      "ZARN",     ZARN_Cmds,      CYRF6936,       EATRG)  \
    ROW(PROTOCOL_WK2801,    "WK2801",   WK2x01_Cmds,    CYRF6936,       EATRG)  \
    ROW(PROTOCOL_WK2601,    "WK2601",   WK2x01_Cmds,    CYRF6936,       EATRG)  \
    ROW(PROTOCOL_WK2401,    "WK2401",   WK2x01_Cmds,    CYRF6936,       EATRG)  \
    ROW(PROTOCOL_DSM2,      "DSM2",     DSM2_Cmds,      CYRF6936,       TAERG)  \
    ROW(PROTOCOL_DSMX,      "DSMX",     DSM2_Cmds,      CYRF6936,       TAERG)  \
    ROW(PROTOCOL_J6PRO,     "J6Pro",    J6PRO_Cmds,     CYRF6936,       AETRG)  \
    ROW(PROTOCOL_FLYSKY,    "Flysky",   FLYSKY_Cmds,    A7105,          AETRG)  \
    ROW(PROTOCOL_AFHDS2A,   "AFHDS-2A", AFHDS2A_Cmds,   A7105,          AETRG)  \
    ROW(PROTOCOL_HUBSAN,    "Hubsan4",  HUBSAN_Cmds,    A7105,          AETRG)  \
    ROW(PROTOCOL_JOYSWAY,   "Joysway",  JOYSWAY_Cmds,   A7105,          AETRG)  \
    ROW(PROTOCOL_FRSKY2WAY, "Frsky",    FRSKY2WAY_Cmds, CC2500,         AETRG)  \
    ROW(PROTOCOL_FRSKY1WAY, "Frsky-V8", FRSKY1WAY_Cmds, CC2500,         AETRG)  \
    ROW(PROTOCOL_FRSKYX,    "FrskyX",   FRSKYX_Cmds,    CC2500,         AETRG)  \
    ROW(PROTOCOL_SKYARTEC,  "Skyartec", SKYARTEC_Cmds,  CC2500,         AETRG)  \
    ROW(PROTOCOL_SFHSS,     "S-FHSS",   SFHSS_Cmds,     CC2500,         AETRG)  \
    ROW(PROTOCOL_V202,      "V202",     V202_Cmds,      NRF24L01,       AETRG)  \
    ROW(PROTOCOL_SLT,       "SLT",      SLT_Cmds,       NRF24L01,       AETRG)  \
    ROW(PROTOCOL_HiSky,     "HiSky",    HiSky_Cmds,     NRF24L01,       AETRG)  \
    ROW(PROTOCOL_YD717,     "YD717",    YD717_Cmds,     NRF24L01,       AETRG)  \
    ROW(PROTOCOL_SymaX,     "SymaX",    SYMAX_Cmds,     NRF24L01,       AETRG)  \
    ROW(PROTOCOL_CFlie,     "CFlie",    CFlie_Cmds,     NRF24L01,       AETRG)  \
    ROW(PROTOCOL_H377,      "H377",     H377_Cmds,      NRF24L01,       AETRG)  \
    ROW(PROTOCOL_HM830,     "HM830",    HM830_Cmds,     NRF24L01,       TAERG)  \
    ROW(PROTOCOL_KN,        "KN",       KN_Cmds,        NRF24L01,       TAERG)  \
    ROW(PROTOCOL_ESKY150,   "ESky150",  ESKY150_Cmds,   NRF24L01,       TAERG)  \
    ROW(PROTOCOL_ESKY,      "ESky",     ESKY_Cmds,      NRF24L01,       AETRG)  \
    ROW(PROTOCOL_BLUEFLY,   "BlueFly",  BlueFly_Cmds,   NRF24L01,       AETRG)  \
    ROW(PROTOCOL_CX10,      "CX10",     CX10_Cmds,      NRF24L01,       AETRG)  \
    ROW(PROTOCOL_CG023,     "CG023",    CG023_Cmds,     NRF24L01,       AETRG)  \
    ROW(PROTOCOL_HONTAI,    "HonTai",   HonTai_Cmds,    NRF24L01,       AETRG)  \
    ROW(PROTOCOL_FY326,     "FY326",    FY326_Cmds,     NRF24L01,       AETRG)  \
    ROW(PROTOCOL_BAYANG,    "Bayang",   Bayang_Cmds,    NRF24L01,       AETRG)  \
    ROW(PROTOCOL_H8_3D,     "H8-3D",    H8_3D_Cmds,     NRF24L01,       AETRG)  \
    ROW(PROTOCOL_MJXQ,      "MJXq",     MJXq_Cmds,      NRF24L01,       AETRG)  \
    ROW(PROTOCOL_MT99XX,    "MT99XX",   MT99XX_Cmds,    NRF24L01,       AETRG)  \
    ROW(PROTOCOL_ASSAN,     "ASSAN",    ASSAN_Cmds,     NRF24L01,       AETRG)  \
    ROW(PROTOCOL_FQ777,     "FQ777",    FQ777_Cmds,     NRF24L01,       AETRG)  \
    ROW(PROTOCOL_INAV,      "iNAV",     INAV_Cmds,      NRF24L01,       AETRG)  \
    ROW(PROTOCOL_Q303,      "Q303",     Q303_Cmds,      NRF24L01,       AETRG)  \
    ROW(PROTOCOL_PPM,       "PPM",      PPMOUT_Cmds,    TX_MODULE_LAST, NULL)   \
    ROW(PROTOCOL_USBHID,    "USBHID",   USBHID_Cmds,    TX_MODULE_LAST, NULL)   \
    ROW(PROTOCOL_TESTRF,    "TESTRF",   TESTRF_Cmds,    TX_MODULE_LAST, NULL)
// clang-format on

struct protocol_entry {
    // Read by table_in_order alone; lookups use the row index as the identifier.
    int id;
    ProtoCmdsFn cmds;
    u8 module;
};

// Each of these takes a full table row and keeps the part its array needs, so the three arrays
// cannot get out of step. A new protocol needs one row and one identifier at the same place in the
// enum.
#define PROTOCOL_ENTRY(id, name, cmds, module, map) {id, cmds, module},
#define PROTOCOL_NAME(id, name, cmds, module, map)  name,
#define PROTOCOL_MAP(id, name, cmds, module, map)   map,

static constexpr struct protocol_entry protocol_table[] = {PROTOCOL_TABLE(PROTOCOL_ENTRY)};
const char *const ProtocolNames[PROTOCOL_COUNT] = {PROTOCOL_TABLE(PROTOCOL_NAME)};
const u8 *const ProtocolChannelMap[PROTOCOL_COUNT] = {PROTOCOL_TABLE(PROTOCOL_MAP)};

// Evaluated at compile time. A swapped row fails the id comparison, and a missing or surplus row
// at the end fails the size comparison.
static constexpr bool table_in_order(void) {
    for (int i = 0; i < (int)ARRAY_SIZE(protocol_table); i++)
        if (protocol_table[i].id != i) return false;
    return ARRAY_SIZE(protocol_table) == PROTOCOL_COUNT;
}
static_assert(table_in_order(), "one protocol table row per identifier, in identifier order");

// Null while the model's protocol has no handler or its module is missing; callers go through
// handler_loaded before using it.
static ProtoCmdsFn PROTO_Cmds;
// Kept beside the handler because some protocols share one: DSM2 and DSMX both use DSM2_Cmds, so
// comparing handlers would miss a change between them.
static int loaded_protocol = PROTOCOL_NONE;
static volatile u8 proto_state;
// End of the bind period on the CLOCK_getms scale, or PROTO_BIND_FOREVER. It has a meaning only
// while PSTATE_BINDING is set.
static volatile u32 bind_time;
// Names of the modules that did not answer at start-up; the module dialog reads them for as
// long as it is shown.
static const char *missing_modules[TX_MODULE_LAST];

// The tick context sets and clears the binding flag while the main loop changes the others.
static void set_state(u8 flags) {
    // A plain read, change and write could lose a flag: if the main loop read 0x03 to add 0x08 and
    // the tick set 0x04 in between, writing back 0x0B would drop the binding flag.
    __atomic_fetch_or(&proto_state, flags, __ATOMIC_SEQ_CST);
}
static void clear_state(u8 flags) {
    __atomic_fetch_and(&proto_state, (u8)~flags, __ATOMIC_SEQ_CST);
}

static int get_module(int protocol) {
    // An identifier out of range counts as needing no module, so PROTOCOL_HasModule accepts it and
    // PROTOCOL_Load ends up with a null handler.
    if (protocol < 0 || protocol >= (int)PROTOCOL_COUNT) return TX_MODULE_LAST;
    return protocol_table[protocol].module;
}

static int handler_loaded(void) {
    return Model.protocol != PROTOCOL_NONE && PROTO_Cmds;
}

static intptr_t ask(enum ProtoCmds cmd) {
    // The 0 given without a handler equals a handler's answer to a command it does not know, and
    // reads as a null pointer for the option list.
    return handler_loaded() ? PROTO_Cmds(cmd) : 0;
}

void PROTOCOL_DeInit(void) {
    // The timer goes first so that no protocol callback runs while the handler shuts down.
    CLOCK_StopTimer();
    if (handler_loaded()) PROTO_Cmds(PROTOCMD_DEINIT);
    // A binding dialog would otherwise stay up after the protocol that bound has gone.
    if (proto_state & PSTATE_BINDDLG) PAGE_CloseBindingDialog();
    // Drops all flags, the module dialog's included, so the protocol then counts as neither loaded
    // nor started.
    proto_state = 0;
}

void PROTOCOL_Load(int no_dlg) {
    (void)no_dlg;
    if (!PROTOCOL_HasModule(Model.protocol)) {
        CLOCK_StopTimer();
        PROTO_Cmds = NULL;
        loaded_protocol = Model.protocol;
        tfp_printf("Module is not defined!\n");
        char why[80];
        // A valid index here: PROTOCOL_HasModule accepts every protocol that maps to
        // TX_MODULE_LAST, so those never reach this branch.
        int module = get_module(Model.protocol);
        // A chip that failed its probe may have had its port cleared and then looks unconfigured;
        // the recorded name tells the two cases apart.
        if (missing_modules[module])
            strlcpy(why, "it did not answer when the transmitter started", sizeof(why));
        else
            CONFIG_MissingModuleReason(module, why, sizeof(why));
        tfp_printf("%s needs the %s module, which is missing: %s\n", ProtocolNames[Model.protocol],
                   MODULE_NAME[module], why);
        return;
    }
    int protocol = Model.protocol;
    ProtoCmdsFn cmds =
        protocol >= 0 && protocol < (int)PROTOCOL_COUNT ? protocol_table[protocol].cmds : NULL;
    // A protocol timer must never call into a protocol other than the one loaded.
    if (cmds != PROTO_Cmds || protocol != loaded_protocol) CLOCK_StopTimer();
    PROTO_Cmds = cmds;
    loaded_protocol = protocol;
    PROTOCOL_SetSwitch(get_module(protocol));
    // The new handler is already in place, so it is the one that answers. Clearing Telemetry keeps
    // readings of the previous protocol from showing under the new one.
    if (PROTOCOL_GetTelemetryState() != PROTO_TELEM_UNSUPPORTED) {
        memset((void *)&Telemetry, 0, sizeof(Telemetry));
        TELEMETRY_SetType(PROTOCOL_GetTelemetryType());
    }
}

// A forced start skips both the wait for the module dialog and the safety check. Otherwise an
// unsafe source leaves the protocol loaded but not started, the state PROTOCOL_WaitingForSafe
// reports.
void PROTOCOL_Init(u8 force) {
    if (!force && (proto_state & PSTATE_MODULEDLG)) return;
    PROTOCOL_DeInit();
    PROTOCOL_Load(0);
    // A plain store is enough because PROTOCOL_DeInit has stopped the timer. It must come before
    // PROTOCMD_INIT, where a handler may set the binding flag that this store would wipe out.
    proto_state = PSTATE_LOADED;
    if (!force && PROTOCOL_CheckSafe()) return;
    set_state(PSTATE_READY);
    if (handler_loaded()) {
        if (!PROTOCOL_HasRadio(Model.protocol))
            tfp_printf("%s: radio side not built, nothing is sent\n",
                       ProtocolNames[Model.protocol]);
        PROTO_Cmds(PROTOCMD_INIT);
    } else {
        CLOCK_StopTimer();
    }
}

// Replacing Model is many writes: the tick must see neither the protocol nor the mixer work on
// a model half old and half new. Changes may nest; the outermost end restarts a protocol that
// was running, so that it starts over on the new model (with its safety check).
static volatile u8 model_change_depth;
// Written by the outermost begin and read by its matching end; nested calls leave it alone.
static u8 restart_after_change;

void PROTOCOL_BeginModelChange(void) {
    if (model_change_depth == 0) {
        // Running or waiting for safe sources: stopped now, started again at the end. The
        // flags of a protocol not started (the module dialog's among them) stay.
        restart_after_change = (proto_state & PSTATE_LOADED) != 0;
        // This runs before the caller touches Model, so the old handler is stopped while the model
        // it was started with is still whole.
        if (restart_after_change)
            PROTOCOL_DeInit();
        else
            CLOCK_StopTimer();
    }
    // Two nested begins bring the depth to 2; the first end lowers it to 1 and returns, and the
    // second reaches 0 and restarts.
    __atomic_add_fetch(&model_change_depth, 1, __ATOMIC_SEQ_CST);
}

void PROTOCOL_EndModelChange(void) {
    // An end without a begin is ignored; the unsigned depth would otherwise wrap to 255 and the
    // model would count as changing from then on.
    if (model_change_depth == 0) return;
    if (__atomic_sub_fetch(&model_change_depth, 1, __ATOMIC_SEQ_CST) != 0) return;
    if (restart_after_change) PROTOCOL_Init(0);
    restart_after_change = 0;
}

int PROTOCOL_ModelChanging(void) {
    return __atomic_load_n(&model_change_depth, __ATOMIC_SEQ_CST) != 0;
}

u8 PROTOCOL_WaitingForSafe(void) {
    return (proto_state & (PSTATE_LOADED | PSTATE_READY)) == PSTATE_LOADED;
}

// The value of a safety source in whole percent, truncated toward zero.
static s32 safety_value(int index) {
    // Safety sources number the inputs first and the output channels after them. The input array
    // is read one place further on, so source 0 is element 1.
    if (index < NUM_TX_INPUTS) return MIXER_GetInputs()[index + 1] / 100;
    return MIXER_GetChannel((unsigned)(index - NUM_TX_INPUTS), APPLY_SAFETY) / 100;
}

static int violates(u8 safety, s32 percent) {
    switch (safety) {
    case SAFE_MIN:
        // The percentage is already truncated, so the limit works in whole steps: -9899 becomes
        // -98 and is unsafe, -9900 becomes -99 and passes. For SAFE_ZERO, 199 becomes 1 and passes
        // while 200 becomes 2 and is unsafe.
        return percent >= -SAFE_LIMIT_PERCENT;
    case SAFE_ZERO:
        return percent < -SAFE_ZERO_PERCENT || percent > SAFE_ZERO_PERCENT;
    case SAFE_MAX:
        return percent <= SAFE_LIMIT_PERCENT;
    default:
        return 0;
    }
}

// Returns one bit per unsafe entry of Model.safety, so 0 means the protocol may start.
u64 PROTOCOL_CheckSafe(void) {
    u64 unsafe = 0;
    for (int i = 0; i < NUM_SAFETY; i++) {
        u8 safety = Model.safety[i];
        if (safety == SAFE_NONE) continue;
        // Entry 0 follows the throttle wherever the protocol's map puts it, or the third output
        // channel without a map. Entry i above 0 stands for source i - 1.
        int index = i == 0 ? PROTOCOL_MapChannel(INP_THROTTLE, NUM_TX_INPUTS + 2) : i - 1;
        // The 1 is widened before the shift because an entry number may exceed what an int can
        // hold.
        if (violates(safety, safety_value(index))) unsafe |= (u64)1 << i;
    }
    return unsafe;
}

// The result is a source number as safety_value expects, not a bare channel: with AETRG the
// throttle gives NUM_TX_INPUTS + 2. An input absent from the map gives default_ch.
int PROTOCOL_MapChannel(int input, int default_ch) {
    if (Model.protocol < 0 || Model.protocol >= PROTOCOL_COUNT) return default_ch;
    const u8 *map = ProtocolChannelMap[Model.protocol];
    if (!map) return default_ch;
    for (int i = 0; i < PROTO_MAP_LEN; i++)
        if (map[i] == input) return NUM_TX_INPUTS + i;
    return default_ch;
}

u8 PROTOCOL_AutoBindEnabled(void) {
    if (!handler_loaded()) return 1;
    return (u8)PROTO_Cmds(PROTOCMD_CHECK_AUTOBIND);
}

// Starts the protocol first if it is not loaded. When that start is held back by an unsafe source
// or the module dialog, the ready flag stays clear and no bind command is sent.
void PROTOCOL_Bind(void) {
    if (!(proto_state & PSTATE_LOADED)) PROTOCOL_Init(0);
    if ((proto_state & PSTATE_READY) && handler_loaded()) PROTO_Cmds(PROTOCMD_BIND);
}

static int channel_count(enum ProtoCmds cmd) {
    if (!handler_loaded()) return NUM_OUT_CHANNELS;
    intptr_t n = PROTO_Cmds(cmd);
    if (n > NUM_OUT_CHANNELS) return NUM_OUT_CHANNELS;
    // A handler that does not know the command answers 0, and a computed count may also be 0 or
    // less; callers still get at least one channel.
    return n < 1 ? 1 : (int)n;
}

int PROTOCOL_NumChannels(void) {
    return channel_count(PROTOCMD_NUMCHAN);
}

int PROTOCOL_DefaultNumChannels(void) {
    return channel_count(PROTOCMD_DEFAULT_NUMCHAN);
}

u32 PROTOCOL_CurrentID(void) {
    return (u32)ask(PROTOCMD_CURRENT_ID);
}

const char **PROTOCOL_GetOptions(void) {
    return (const char **)ask(PROTOCMD_GETOPTIONS);
}

void PROTOCOL_SetOptions(void) {
    ask(PROTOCMD_SETOPTIONS);
}

int PROTOCOL_GetTelemetryState(void) {
    // Not routed through ask, whose 0 would read as PROTO_TELEM_OFF, telemetry present but
    // switched off.
    if (!handler_loaded()) return PROTO_TELEM_UNSUPPORTED;
    return (int)PROTO_Cmds(PROTOCMD_TELEMETRYSTATE);
}

int PROTOCOL_GetTelemetryType(void) {
    if (!handler_loaded()) return TELEM_ZARN;
    return (int)PROTO_Cmds(PROTOCMD_TELEMETRYTYPE);
}

// Returns the milliseconds left. Once the time has run out it stays at 1, because the period ends
// when PROTOCOL_SetBindState(0) clears the flag and not by the clock.
u32 PROTOCOL_Binding(void) {
    if (!(proto_state & PSTATE_BINDING)) return 0;
    u32 end = bind_time;
    if (end == PROTO_BIND_FOREVER) return PROTO_BIND_FOREVER;
    // The signed difference survives a wrap of the clock: an end of 0x10 at time 0xFFFFFFF0 still
    // leaves 32 ms.
    s32 left = (s32)(end - CLOCK_getms());
    return left > 0 ? (u32)left : 1;
}

void PROTOCOL_SetBindState(u32 msec) {
    if (msec == 0) {
        clear_state(PSTATE_BINDING);
        return;
    }
    u32 end = msec;
    if (msec != PROTO_BIND_FOREVER) {
        end = CLOCK_getms() + msec;
        if (end == PROTO_BIND_FOREVER) end--; // an end time that reads as "no end"
    }
    bind_time = end;
    // Takes the present stick positions as the reference for later calls. The end time and this
    // reference are stored before the flag, so whoever sees binding begin finds both in place.
    PROTOCOL_SticksMoved(1);
    set_state(PSTATE_BINDING);
}

int PROTOCOL_SticksMoved(int init) {
    static s32 ele_start, ail_start;
    s32 ele = CHAN_ReadInput(MIXER_MapChannel(INP_ELEVATOR));
    s32 ail = CHAN_ReadInput(MIXER_MapChannel(INP_AILERON));
    if (init) {
        ele_start = ele;
        ail_start = ail;
        return 0;
    }
    s64 de = (s64)ele_start - ele;
    s64 da = (s64)ail_start - ail;
    // The two movements add up: 1000 on elevator and 2500 on aileron give 3500 and count as moved,
    // though neither exceeds the limit alone. The 64-bit type keeps the differences from
    // overflowing.
    return (de < 0 ? -de : de) + (da < 0 ? -da : da) > STICK_MOVED_LIMIT;
}

// One case is handled per call, in order of priority: the module dialog holds back the safety
// dialog, and that one holds back the binding dialog.
void PROTOCOL_CheckDialogs(void) {
    if (proto_state & PSTATE_MODULEDLG) {
        if (PAGE_DialogVisible()) return;
        // Must be cleared before the call below, since an unforced PROTOCOL_Init returns at once
        // while this flag is set.
        clear_state(PSTATE_MODULEDLG);
        PROTOCOL_Init(0);
    } else if (PROTOCOL_WaitingForSafe()) {
        PAGE_ShowSafetyDialog();
    } else if (PROTOCOL_Binding()) {
        // The argument tells whether the dialog is already up: 0 on the first call of a bind
        // period, 1 on the following ones.
        PAGE_ShowBindingDialog((proto_state & PSTATE_BINDDLG) ? 1 : 0);
        set_state(PSTATE_BINDDLG);
    } else if (proto_state & PSTATE_BINDDLG) {
        PAGE_CloseBindingDialog();
        MUSIC_Play(MUSIC_DONE_BINDING);
        clear_state(PSTATE_BINDDLG);
    }
}

int PROTOCOL_HasModule(int protocol) {
    int module = get_module(protocol);
    // The test for TX_MODULE_LAST also guards the array index. A port of 0 means not available,
    // whether never configured or cleared by a failed probe.
    return module == TX_MODULE_LAST || Transmitter.module_enable[module].port != 0;
}

int PROTOCOL_HasRadio(enum Protocols protocol) {
    if (protocol <= PROTOCOL_NONE || protocol >= PROTOCOL_COUNT) return 0;
    // Asks the handler from the table and not the loaded one, so it works for any protocol. A
    // handler must therefore answer this command without touching the chip or its running state.
    ProtoCmdsFn cmds = protocol_table[protocol].cmds;
    return cmds && cmds(PROTOCMD_RADIO_BUILT) == 1;
}

int PROTOCOL_HasPowerAmp(int protocol) {
    int module = get_module(protocol);
    if (module == TX_MODULE_LAST) return 0;
    // One bit per module number: NRF24L01 is 3, so its amplifier is bit 3, mask 0x08.
    return (Transmitter.module_poweramp >> module) & 1;
}

static int switch_configured(void) {
    return Transmitter.module_enable[MULTIMOD].port != 0;
}

int PROTOCOL_SetSwitch(int module) {
    if (!switch_configured()) return 0;
    // Out of the module range (TX_MODULE_LAST) no chip select is active.
    int csn = module >= 0 && module < TX_MODULE_LAST ? SPI_ProtoGetPinConfig(module, CSN_PIN) : 0;
    // Chip selects are active low, hence the inversion: a pin value of 0x02 is sent as 0x0D, and 0
    // becomes 0x0F, which selects no chip.
    return SPI_ConfigSwitch(SWITCH_ALL_CSN, (unsigned)csn ^ SWITCH_ALL_CSN);
}

static int behind_switch(int module) {
    return switch_configured() && Transmitter.module_enable[module].port == SWITCH_OUTPUT_PORT;
}

// The switch outputs need a moment after each change before the chip sees them.
static void switch_settle(void) {
    // The volatile counter keeps the compiler from removing the empty loop.
    for (volatile int i = 0; i < SWITCH_SETTLE_LOOPS; i = i + 1) {}
}

void PROTO_CS_HI(int module) {
    if (module < 0 || module >= TX_MODULE_LAST) return;
    MCU_SetPinHigh(&Transmitter.module_enable[module]);
    if (behind_switch(module)) switch_settle();
}

void PROTO_CS_LO(int module) {
    if (module < 0 || module >= TX_MODULE_LAST) return;
    MCU_SetPinLow(&Transmitter.module_enable[module]);
    if (behind_switch(module)) switch_settle();
}

void PROTOCOL_InitModules(void) {
    memset(missing_modules, 0, sizeof(missing_modules));
    PROTOCOL_SetSwitch(TX_MODULE_LAST);
    // Probing borrows Model.protocol because PROTOCOL_Load and handler_loaded both read it; the
    // saved value is put back after the loops.
    enum Protocols protocol = Model.protocol;
    int missing = 0;
    // Relies on the four transceiver chips being consecutive in the enum. MULTIMOD lies after them
    // and is checked separately below.
    for (int module = CYRF6936; module <= NRF24L01; module++) {
        if (!Transmitter.module_enable[module].port) continue;
        for (int p = PROTOCOL_NONE + 1; p < (int)PROTOCOL_COUNT; p++) {
            if (get_module(p) != module) continue;
            Model.protocol = (enum Protocols)p;
            PROTOCOL_Load(1);
            intptr_t answer = ask(PROTOCMD_RESET);
            if (answer == 0) continue; // this protocol cannot probe; try the next one
            if (answer < 0) {
                missing_modules[module] = MODULE_NAME[module];
                missing = 1;
                // With FORCE_MODULES set the port stays, so protocols on this chip can still be
                // loaded although it is listed as missing.
                if (!(Transmitter.extra_hardware & FORCE_MODULES))
                    Transmitter.module_enable[module].port = 0;
            }
            break;
        }
    }
    // PROTOCOL_SetSwitch also returns 0 when no switch is configured, so that case is ruled out
    // first and 0 here means the switch did not answer.
    if (switch_configured() && PROTOCOL_SetSwitch(TX_MODULE_LAST) == 0) {
        missing_modules[MULTIMOD] = MODULE_NAME[MULTIMOD];
        missing = 1;
    }
    Model.protocol = protocol;
    PROTOCOL_Load(1); // the handler of the model's protocol, not of the last one probed
    if (missing) {
        set_state(PSTATE_MODULEDLG);
        // The protocol is not started on this path; PROTOCOL_CheckDialogs does that when the
        // dialog has gone.
        PAGE_ShowModuleDialog(missing_modules);
    } else {
        PROTOCOL_Init(0);
    }
}

// A whole decimal number with an optional sign, nothing else.
static int parse_number(const char *str, s64 *value) {
    const char *p = str;
    int negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    if (!*p) return 0;
    s64 v = 0;
    for (; *p; p++) {
        if (*p < '0' || *p > '9') return 0;
        v = v * 10 + (*p - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the string
        // is. An empty string or a lone sign has already been rejected, and on failure *value is
        // left untouched.
        if (v > 0xFFFFFFFFll) return 0;
    }
    *value = negative ? -v : v;
    return 1;
}

// Each early return leaves is_range at 0, as cleared by PROTOCOL_GetOption, and the group then
// counts as a list of names.
static void parse_range(const char *const *values, int count, struct ProtoOption *opt) {
    s64 num[3] = {0, 0, 0};
    if (count != 2 && count != 3) return;
    for (int i = 0; i < count; i++)
        if (!parse_number(values[i], &num[i])) return;
    if (count == 2 && num[0] == 0 && num[1] == 0) return;
    if (count == 3 && num[2] == 0) return;
    opt->is_range = 1;
    opt->min = (s32)num[0];
    opt->max = (s32)num[1];
    opt->step = opt->fast_step = 1;
    if (count == 3) {
        u32 packed = (u32)(num[2] < 0 ? -num[2] : num[2]);
        // A third number of 10 gives both steps as 10. With 65536 the low half is 0, so the small
        // step falls back to 1, and the high half gives a large step of 1.
        u16 small = (u16)(packed & 0xFFFF);
        opt->step = small ? small : 1;
        opt->fast_step = packed > 0xFFFF ? (u16)(packed >> 16) : opt->step;
    }
}

int PROTOCOL_GetOption(const char *const *list, int k, struct ProtoOption *opt) {
    if (!list || k < 0 || k >= NUM_PROTO_OPTS) return 0;
    const char *const *group = list;
    for (int i = 0; group[0]; i++) {
        int count = 0;
        while (group[1 + count])
            count++;
        if (i == k) {
            memset(opt, 0, sizeof(*opt));
            opt->label = group[0];
            // Points into the caller's list, which must outlive opt.
            opt->values = group + 1;
            opt->num_values = count;
            parse_range(opt->values, count, opt);
            return 1;
        }
        // Skips the label, the values and the closing null. In mt99xx_opts that is 4 + 2 = 6
        // entries, landing on the null that ends the list, so asking for option 1 returns 0.
        group += count + 2;
    }
    return 0;
}

// Answers commands from a table of constants for handlers with nothing of their own to do.
// Starting merely stops the timer, and PROTOCMD_RADIO_BUILT falls to the default 0, so
// PROTOCOL_HasRadio reports such a protocol as not sending.
intptr_t PROTOCOL_FixedAnswers(enum ProtoCmds cmd, const struct proto_fixed *p) {
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        CLOCK_StopTimer();
        return 0;
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        // Without a reset function the answer is 1, which PROTOCOL_InitModules takes as a module
        // that is present.
        if (!p->reset) return 1;
        return p->reset() ? 1 : -1;
    case PROTOCMD_CHECK_AUTOBIND:
        return p->autobind;
    case PROTOCMD_NUMCHAN:
        return p->num_channels;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return p->default_channels;
    case PROTOCMD_CURRENT_ID:
        return p->reports_id ? (intptr_t)Model.fixed_id : 0;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)p->options;
    case PROTOCMD_TELEMETRYSTATE:
        // A negative index means the protocol has no telemetry option, and it must be caught
        // before it is used on proto_opts.
        if (p->telemetry_option < 0) return PROTO_TELEM_UNSUPPORTED;
        return Model.proto_opts[p->telemetry_option] == p->telemetry_on ? PROTO_TELEM_ON
                                                                        : PROTO_TELEM_OFF;
    case PROTOCMD_TELEMETRYTYPE:
        return p->telemetry_type;
    default:
        return 0;
    }
}
