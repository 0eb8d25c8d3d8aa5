// KAIRON.INI, the sysop's daily limits, lottery switch and ledger file.
#include <cstdlib>
#include <string_view>

#include "game/sysop_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kairon;
    const SysopSettingsRead r =
        parse_sysop_settings(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!r.settings) {
        if (r.error.what.empty()) std::abort();
        return 0;
    }
    const SysopSettings& s = *r.settings;
    for (const std::optional<int>& limit : {s.daily_win_limit, s.daily_loss_limit, s.daily_plays})
        if (limit && (*limit < 0 || *limit > 32767)) std::abort();
    // A limit never stands without a ledger to count against.
    if (daily_limits_set(s) && !ledger_wanted(s)) std::abort();
    if (s.ledger.empty()) std::abort();
    return 0;
}
