/* The floor for the benchmarks: prints one line, then answers every key with one line and
   blocks in read again, until end of input. Its terminal is left as it was given. */
#include <unistd.h>

int main(void) {
    static const char line[] = "ready\r\n";
    static const char answer[] = "(X) is not allowed\r\n";
    char buf[256];
    if (write(1, line, sizeof line - 1) < 0) return 1;
    while (read(0, buf, sizeof buf) > 0) {
        if (write(1, answer, sizeof answer - 1) < 0) return 1;
    }
    return 0;
}
