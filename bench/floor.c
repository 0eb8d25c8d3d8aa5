/* The floor for the benchmarks: prints one line, then blocks in read until end of input. */
#include <unistd.h>

int main(void) {
    static const char line[] = "ready\r\n";
    char buf[256];
    if (write(1, line, sizeof line - 1) < 0) return 1;
    while (read(0, buf, sizeof buf) > 0) {
    }
    return 0;
}
