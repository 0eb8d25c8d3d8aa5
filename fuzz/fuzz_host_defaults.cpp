// HOST.CFG, the sysop's stand-in for PCBOARD.DAT in drop-file mode.
#include <cstdlib>
#include <string>
#include <string_view>

#include "zorvane/lifecycle/drop_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvane;
    const HostDefaultsRead r =
        parse_host_defaults(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!r.defaults) {
        if (r.error.line < 1 || r.error.what.empty()) std::abort();
        return 0;
    }
    const HostDefaults& d = *r.defaults;
    if (d.keyboard_timeout < 0 || d.keyboard_timeout > 32767) std::abort();
    if (d.event_margin < 0 || d.event_margin > 32767) std::abort();
    if (d.default_colour.empty() || d.default_colour.size() > 12) std::abort();
    // The event clock reads HH:MM in digits; anything else would be an event never kept.
    const std::string& t = d.event_time;
    if (!t.empty()) {
        if (t.size() != 5 || t[2] != ':') std::abort();
        for (std::size_t i : {0u, 1u, 3u, 4u})
            if (t[i] < '0' || t[i] > '9') std::abort();
    }
    return 0;
}
