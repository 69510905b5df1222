/*
 * Serves files from one fixed memory pool, so that repeated opens don't touch the file system. The
 * first open of a path reads the file whole and records the outcome, including that it is missing;
 * later opens are answered from that record. Files that don't fit, or can't be recorded, are
 * opened as a stream each time. An open handle therefore has either a data pointer or a stream,
 * and the read, map and close functions tell them apart by that.
 */
#include "screen/320x240x16/filecache.h"

#include <string.h>

#define MAX_FILES    96
#define MAX_PATH_LEN 48

// The offset and size of an entry have a meaning only in state FILE_HELD.
enum file_state { FILE_HELD, FILE_MISSING, FILE_STREAMED };

struct cached_file {
    u32 hash;
    char path[MAX_PATH_LEN];
    u32 offset; // into the pool
    u32 size;
    u8 state;
};

static u8 pool[FCACHE_POOL_BYTES];
static u32 pool_used;
static struct cached_file files[MAX_FILES];
static unsigned file_count;

static u32 path_hash(const char *path) {
    u32 h = 2166136261u; // FNV-1a
    for (; *path; path++)
        h = (h ^ (u8)*path) * 16777619u;
    return h;
}

static struct cached_file *find(const char *path, u32 hash) {
    for (unsigned i = 0; i < file_count; i++)
        if (files[i].hash == hash && strcmp(files[i].path, path) == 0) return &files[i];
    return NULL;
}

// The size of an open stream, or -1 when it can't be told.
static long stream_size(FILE *fh) {
    if (fseek(fh, 0, SEEK_END) != 0) return -1;
    long size = ftell(fh);
    return fseek(fh, 0, SEEK_SET) == 0 ? size : -1;
}

// Reads the file whole into the pool when it fits; otherwise it stays a stream.
static void hold(struct cached_file *entry, FILE *fh) {
    long size = stream_size(fh);
    entry->state = FILE_STREAMED;
    // pool_used never exceeds the pool size, so the subtraction can't wrap.
    if (size < 0 || (unsigned long)size > FCACHE_POOL_BYTES - pool_used) return;
    entry->offset = pool_used;
    // The size is what was really read, so a short read leaves a shorter file in the cache.
    entry->size = (u32)fread(pool + pool_used, 1, (size_t)size, fh);
    pool_used += entry->size;
    entry->state = FILE_HELD;
}

static struct cached_file *remember(const char *path, u32 hash) {
    // With NULL the caller streams the file without a record. The longest path that can be
    // recorded has 47 characters, plus its terminator.
    if (file_count >= MAX_FILES || strlen(path) >= MAX_PATH_LEN) return NULL;
    struct cached_file *entry = &files[file_count++];
    entry->hash = hash;
    strlcpy(entry->path, path, sizeof(entry->path));
    FILE *fh = fopen(path, "rb");
    if (!fh) {
        // A file created later stays invisible until its path, or the whole cache, is forgotten.
        entry->state = FILE_MISSING;
        return entry;
    }
    hold(entry, fh);
    fclose(fh);
    return entry;
}

static int open_stream(const char *path, struct fcache_file *file) {
    file->fh = fopen(path, "rb");
    if (!file->fh) return 0;
    // setvbuf() is only valid before the first other operation on the stream.
    setvbuf(file->fh, NULL, _IONBF, 0);
    return 1;
}

int FCACHE_Open(const char *path, struct fcache_file *file) {
    memset(file, 0, sizeof(*file));
    if (!path) return 0;
    u32 hash = path_hash(path);
    struct cached_file *entry = find(path, hash);
    if (!entry) entry = remember(path, hash);
    if (!entry || entry->state == FILE_STREAMED) return open_stream(path, file);
    if (entry->state == FILE_MISSING) return 0;
    file->data = pool + entry->offset;
    file->size = entry->size;
    return 1;
}

u32 FCACHE_Read(struct fcache_file *file, u32 pos, void *buf, u32 len) {
    if (file->fh) {
        // The limit keeps the position within a 32-bit long.
        if (pos > 0x7FFFFFFF || fseek(file->fh, (long)pos, SEEK_SET) != 0) return 0;
        return (u32)fread(buf, 1, len, file->fh);
    }
    if (pos >= file->size) return 0;
    // Near the end the length is cut: with size 100, position 90 and length 20, 10 bytes are
    // copied. Subtracting, instead of adding pos and len, avoids an overflow.
    if (len > file->size - pos) len = file->size - pos;
    memcpy(buf, file->data + pos, len);
    return len;
}

// Streamed files give NULL and have to go through FCACHE_Read(). The pointer leads into the pool
// itself, so it must not be used after the file is forgotten, when later files may overwrite those
// bytes.
const u8 *FCACHE_Map(const struct fcache_file *file, u32 pos, u32 len) {
    if (!file->data || pos > file->size || len > file->size - pos) return NULL;
    return file->data + pos;
}

void FCACHE_Close(struct fcache_file *file) {
    if (file->fh) fclose(file->fh);
    memset(file, 0, sizeof(*file));
}

void FCACHE_Forget(void) {
    pool_used = 0;
    file_count = 0;
}

// With pool_used at 400, forgetting a file held at 300 to 399 sets it back to 300. The space of an
// older file stays taken until FCACHE_Forget(). The last table entry then fills the gap, which is
// fine because find() doesn't depend on order.
void FCACHE_ForgetFile(const char *path) {
    struct cached_file *entry = find(path, path_hash(path));
    if (!entry) return;
    // The newest file's bytes can be given back: a file written again and again (a test, a
    // fuzzer) does not fill the pool.
    if (entry->state == FILE_HELD && entry->offset + entry->size == pool_used)
        pool_used = entry->offset;
    *entry = files[--file_count];
}
