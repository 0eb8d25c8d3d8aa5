// Printer N: the device or file named by ZORPRINTER, else /dev/lp<N-1>. Opened non-blocking;
// each byte may wait about 3 seconds for the printer to take it, after which the byte counts
// as the BIOS time-out. A printer that cannot be opened times out at once.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zorvane::platform {

class PrinterPorts {
public:
    static constexpr int byte_timeout_ms = 3000;
    static constexpr int max_printers = 8;

    bool put(int index, std::uint8_t byte, const std::string& named);
    void close_all();

private:
    int descriptor(int index, const std::string& named);
    std::array<int, max_printers> fds_ = {-1, -1, -1, -1, -1, -1, -1, -1};
};

}  // namespace zorvane::platform
