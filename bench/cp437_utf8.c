/* The reference for a UTF-8 caller on a telnet socket: reads the file named by its argument
   and writes it to standard output as UTF-8 (code page 437 through a table, 255 doubled as
   telnet wants it), in large pieces. */
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

/* Builds a table of the UTF-8 bytes for every input byte once, then converts each read of up to
   128 KiB into one buffer and writes that out before reading again. high_half is indexed by the
   byte minus 128; lower bytes are their own code points. make_table has to run before the loop, as
   until then every count in code is 0. */
static const unsigned short high_half[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

enum { block = 1 << 17 };
static unsigned char in[block];
/* The longest sequence is three bytes per input byte; the factor 2 leaves room for doubling. */
static unsigned char out[2 * 3 * block];
static unsigned char code[256][4]; /* the bytes of each byte, their count in [3] */

static void make_table(void) {
    for (int b = 0; b < 256; ++b) {
        unsigned c = b < 128 ? (unsigned)b : high_half[b - 128];
        unsigned char* p = code[b];
        if (c < 0x80) {
            p[0] = (unsigned char)c;
            p[3] = 1;
        } else if (c < 0x800) {
            /* Byte 0x82 maps to 0x00E9, which becomes C3 A9. */
            p[0] = (unsigned char)(0xC0 | c >> 6);
            p[1] = (unsigned char)(0x80 | (c & 0x3F));
            p[3] = 2;
        } else {
            /* Byte 0xB0 maps to 0x2591, which becomes E2 96 91. */
            p[0] = (unsigned char)(0xE0 | c >> 12);
            p[1] = (unsigned char)(0x80 | (c >> 6 & 0x3F));
            p[2] = (unsigned char)(0x80 | (c & 0x3F));
            p[3] = 3;
        }
    }
}

static int write_all(const unsigned char* p, size_t n) {
    while (n > 0) {
        /* write may accept only part of the data, so the loop goes on from the first unsent byte;
           a return of 0 counts as failure, so it cannot spin. */
        ssize_t w = write(1, p, n);
        if (w <= 0) return -1;
        p += w;
        n -= (size_t)w;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    int fd = open(argv[1], O_RDONLY);
    if (fd < 0) return 1;
    make_table();
    ssize_t n;
    while ((n = read(fd, in, sizeof in)) > 0) {
        unsigned char* o = out;
        for (ssize_t i = 0; i < n; ++i) {
            const unsigned char* c = code[in[i]];
            /* Copies three bytes whatever the length; o then moves on by the real count, and the
               next copy overwrites the surplus. */
            memcpy(o, c, 3);
            o += c[3];
            if (o[-1] == 255) *o++ = 255;
        }
        if (write_all(out, (size_t)(o - out)) < 0) return 1;
    }
    return 0;
}
