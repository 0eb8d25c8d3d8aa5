// The minute bank written back into a 52-line DOOR.SYS. Input: the net minutes of the call
// (4 bytes, little-endian, signed), then the DOOR.SYS as the host wrote it.
// Checked: every line but 42 comes back byte for byte, line 42 is never negative, and a bank
// the reader saw is written back (so that the next call reads what this one wrote).
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "zorvane/lifecycle/drop_files.h"
#include "zorvane/lifecycle/host_write_back.h"

namespace {

std::vector<std::string_view> raw_lines(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nl = s.find('\n', start);
        out.push_back(s.substr(start, nl == std::string_view::npos ? nl : nl - start));
        if (nl == std::string_view::npos) return out;
        start = nl + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvane;
    if (size < 4) return 0;
    std::uint32_t raw = 0;
    for (int i = 3; i >= 0; --i) raw = raw << 8 | data[i];
    int net = 0;
    std::memcpy(&net, &raw, sizeof net);
    const std::string_view before(reinterpret_cast<const char*>(data) + 4, size - 4);

    const std::optional<std::string> after = door_sys_with_bank(before, net);
    const DropFileRead read = parse_door_sys(before);
    const bool bank_read = read.caller && read.caller->minute_bank;
    if (bank_read && !after) std::abort();
    if (!after) return 0;

    const auto was = raw_lines(before), now = raw_lines(*after);
    if (was.size() != now.size() || was.size() < 42) std::abort();
    for (std::size_t i = 0; i < was.size(); ++i)
        if (i != 41 && was[i] != now[i]) std::abort();
    const std::string_view bank = now[41];
    const std::size_t digits = bank.find_first_not_of("0123456789");
    if (digits == 0) std::abort();  // a sign, a blank or nothing where the number goes

    if (bank_read) {
        const DropFileRead again = parse_door_sys(*after);
        if (!again.caller || !again.caller->minute_bank) std::abort();
        const long long want = std::clamp<long long>(
            static_cast<long long>(*read.caller->minute_bank) + net, 0, INT_MAX);
        if (*again.caller->minute_bank != want) std::abort();
    }
    return 0;
}
