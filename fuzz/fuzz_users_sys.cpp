// USERS.SYS as the caller's user record, and the PCBOARD.SYS form told by the file's size:
// the two fixed-layout files a PCBoard-style host leaves.
#include <cstdlib>
#include <string_view>

#include "zorvane/lifecycle/drop_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvane;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const UsersSysRead r = parse_users_sys(bytes);
    if (r.record.has_value() != (size >= 258)) std::abort();
    const PcboardSysForm form = pcboard_sys_form(bytes);
    if ((form == PcboardSysForm::classic) != (size <= 128)) std::abort();
    return 0;
}
