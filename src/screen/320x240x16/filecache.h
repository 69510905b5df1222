#ifndef SCREEN_FILECACHE_H
#define SCREEN_FILECACHE_H

// Pictures and fonts held in a fixed static pool, as a transmitter with its file system in flash
// maps them: the first use of a file reads it whole, later uses read memory. A file that does
// not fit the pool any more is read from the file system on every use instead; a file that is
// missing is remembered as missing.

#include "common.h"

#include <stdio.h>

#define FCACHE_POOL_BYTES (512 * 1024)

// An open file: its bytes in memory, or a stream when it is not held.
struct fcache_file {
    const u8 *data;
    u32 size;
    FILE *fh;
};

// 0 when the file can't be opened.
int FCACHE_Open(const char *path, struct fcache_file *file);
// Reads up to len bytes at pos; returns how many were read.
u32 FCACHE_Read(struct fcache_file *file, u32 pos, void *buf, u32 len);
// The len bytes at pos in memory, or NULL when the file is not held or is shorter.
const u8 *FCACHE_Map(const struct fcache_file *file, u32 pos, u32 len);
void FCACHE_Close(struct fcache_file *file);
// Forgets every file: their contents or presence may have changed.
void FCACHE_Forget(void);
// Forgets one file that was written. A file open meanwhile keeps what it read.
void FCACHE_ForgetFile(const char *path);

#endif
