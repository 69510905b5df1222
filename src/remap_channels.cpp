/*
 * Rewrites the current model in place so that each of the first PROTO_MAP_LEN channels moves to
 * the position its function has in the new protocol. A table from old to new channel index is
 * built first. Everything indexed by channel is then moved through it, and the sources that name a
 * channel are renumbered with the same table.
 */
#include "remap_channels.h"
#include "config/model.h"
#include "datalog.h"
#include "inputs.h"
#include "mixer.h"
#include "pages/320x240x16/main_page.h"
#include "protocol/protocol.h"

#include <string.h>

// The number of channel 1 in the sources of value boxes and of bar graphs.
#define BOX_CHANNEL_OFFSET MAINPAGE_BOX_CHAN_FIRST
#define BAR_CHANNEL_OFFSET 1

// The value offset + i becomes offset + chmap[i], for the first PROTO_MAP_LEN channels.
static void _map_inp(const u8 *chmap, u8 *val, int offset) {
    int i = *val - offset;
    if (i >= 0 && i < PROTO_MAP_LEN) *val = (u8)(offset + chmap[i]);
}

// A source: an inverted reference to a channel follows the channel too.
static void map_inp(const u8 *chmap, u8 *val) {
    // The invert bit is taken off for the range test, which it would otherwise upset, and put back
    // afterwards.
    u8 inv = *val & INPUT_SOURCE_INVERT;
    u8 src = *val & (u8)~INPUT_SOURCE_INVERT;
    _map_inp(chmap, &src, INPUT_FIRST_CHANNEL);
    *val = src | inv;
}

static int datalog_bit(const u8 *source, int item) {
    return (source[item / 8] >> (item % 8)) & 1;
}

void RemapChannelsForProtocol(const u8 *oldmap) {
    // The unsigned cast turns a negative protocol number into a large one, so a single comparison
    // rejects both ends.
    const u8 *newmap =
        (unsigned)Model.protocol < PROTOCOL_COUNT ? ProtocolChannelMap[Model.protocol] : NULL;
    if (!oldmap || !newmap || oldmap == newmap) return;

    u8 chmap[PROTO_MAP_LEN];
    // With old order A, E, T and new order T, A, E, chmap becomes 1, 2, 0. An identifier missing
    // from the new table keeps its channel. Both tables should hold the same distinct identifiers,
    // or two channels could end up on one target.
    for (int i = 0; i < PROTO_MAP_LEN; i++) {
        chmap[i] = (u8)i;
        for (int j = 0; j < PROTO_MAP_LEN; j++)
            if (newmap[j] == oldmap[i]) chmap[i] = (u8)j;
    }

    // The mixer list ends at the first entry without a source.
    for (int i = 0; i < NUM_MIXERS && (Model.mixers[i].src & 0x7F); i++)
        if (Model.mixers[i].dest < PROTO_MAP_LEN)
            Model.mixers[i].dest = chmap[Model.mixers[i].dest];

    // Copies are needed because the moves overlap: writing channel 1 to channel 2 would destroy
    // the settings of channel 2 before they are moved.
    u8 templates[PROTO_MAP_LEN];
    struct Limit limits[PROTO_MAP_LEN];
    u8 safety[PROTO_MAP_LEN];
    u8 source[DATALOG_BYTES];
    memcpy(templates, Model.templates, sizeof(templates));
    memcpy(limits, Model.limits, sizeof(limits));
    memcpy(safety, &Model.safety[INPUT_FIRST_CHANNEL], sizeof(safety));
    memcpy(source, Model.datalog.source, sizeof(source));
    for (int i = 0; i < PROTO_MAP_LEN; i++) {
        int to = chmap[i];
        Model.templates[to] = templates[i];
        Model.limits[to] = limits[i];
        Model.safety[INPUT_FIRST_CHANNEL + to] = safety[i];
        DATALOG_ApplyMask(DLOG_CHANNELS + to, datalog_bit(source, DLOG_CHANNELS + i));
    }

    for (int i = 0; i < NUM_TRIMS; i++) {
        map_inp(chmap, &Model.trims[i].src);
        map_inp(chmap, &Model.trims[i].sw);
    }
    for (int i = 0; i < NUM_TIMERS; i++) {
        map_inp(chmap, &Model.timer[i].src);
        map_inp(chmap, &Model.timer[i].resetsrc);
    }

    for (int i = 0; i < NUM_ELEMS; i++) {
        struct elem *e = &Model.pagecfg2.elem[i];
        if (!ELEM_USED(*e)) break;
        // Each element type numbers channels from its own offset, and only toggles can carry the
        // invert bit.
        switch (ELEM_TYPE(*e)) {
        case ELEM_TOGGLE:
            map_inp(chmap, &e->src);
            break;
        case ELEM_SMALLBOX:
        case ELEM_BIGBOX:
            _map_inp(chmap, &e->src, BOX_CHANNEL_OFFSET);
            break;
        case ELEM_BAR:
            _map_inp(chmap, &e->src, BAR_CHANNEL_OFFSET);
            break;
        default:
            break;
        }
    }

    MIXER_SetMixers(NULL, 0);
}
