#ifndef REMAP_CHANNELS_H
#define REMAP_CHANNELS_H

// Moving an advanced-mode model to another protocol's channel order: everything that belongs to
// channels 1-5 (mixer destinations, channel settings, references to the channels as sources)
// follows its function to the channel the new protocol expects.

#include "common.h"

// oldmap: the old protocol's order table (5 input identifiers); the new one is that of
// Model.protocol. Nothing happens without both, or when they are the same table.
void RemapChannelsForProtocol(const u8 *oldmap);

#endif
