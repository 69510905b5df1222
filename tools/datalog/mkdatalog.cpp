// Writes an empty data log: a file of the given length holding only zero bytes, which the
// firmware's logger reads as a log with nothing recorded yet.
//
//   tavrin-mkdatalog <file> <length in bytes>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s <file> <length in bytes>\n", argv[0]);
        return 2;
    }
    char *end = NULL;
    long long length = strtoll(argv[2], &end, 10);
    if (!end || *end || length <= 0 || length > 0x7FFFFFFFLL) {
        fprintf(stderr, "%s: bad length '%s'\n", argv[0], argv[2]);
        return 2;
    }
    FILE *out = fopen(argv[1], "wb");
    if (!out) {
        perror(argv[1]);
        return 1;
    }
    static const unsigned char zeros[4096] = {0};
    long long left = length;
    while (left > 0) {
        size_t n = left < (long long)sizeof(zeros) ? (size_t)left : sizeof(zeros);
        if (fwrite(zeros, 1, n, out) != n) break;
        left -= (long long)n;
    }
    if (fclose(out) != 0 || left > 0) {
        perror(argv[1]);
        remove(argv[1]);
        return 1;
    }
    return 0;
}
