// Console output and sleeping for the desktop host. Both may be reached from the tick, which
// interrupts the main thread anywhere, so neither takes a stdio lock.

#include "common.h"

#include <errno.h>
#include <time.h>
#include <unistd.h>

void printstr(char *ptr, int len) {
    while (len > 0) {
        ssize_t n = write(STDOUT_FILENO, ptr, (size_t)len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        ptr += n;
        len -= (int)n;
    }
}

void _usleep(u32 usec) {
    struct timespec left = {(time_t)(usec / 1000000), (long)(usec % 1000000) * 1000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {}
}
