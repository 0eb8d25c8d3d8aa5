// PCBOARD.SYS and the caller's user record, loaded as at the start of a call.
// Input: one control byte (bit 0: expiry enforced; the rest: the highest conference), the
// 128 bytes of PCBOARD.SYS (a shorter input makes a short file), then the user file.
#include <algorithm>

#include "fuzz_common.h"
#include "zorvane/lifecycle/host_files.h"
#include "zorvane/lifecycle/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    return fuzzing::run_door_code([&](testing_support::FakeDevice&) {
        using namespace zorvane;
        const std::uint8_t control = data[0];
        const std::size_t sys_size = std::min<std::size_t>(size - 1, 128);
        run.pcboard_sys_path = fuzzing::write_input(data + 1, sys_size, "PCBOARD.SYS");
        savestr(host.board_setup.user_file,
                fuzzing::write_input(data + 1 + sys_size, size - 1 - sys_size, "USERS"));
        host.board_setup.expiry_enforced = control & 1;
        host.highest_conference = static_cast<std::int16_t>(control >> 1);
        load_pcboard_sys();
        load_user_record();
        build_work_names();
    });
}
