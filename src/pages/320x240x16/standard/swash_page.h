#ifndef PAGES_STANDARD_SWASH_PAGE_H
#define PAGES_STANDARD_SWASH_PAGE_H

// The Swash page: the swash plate type and the signed elevator, aileron and pitch mixes (a
// negative mix is kept as its magnitude with the channel's inversion bit).

void PAGE_SwashInit(int page);

#endif
