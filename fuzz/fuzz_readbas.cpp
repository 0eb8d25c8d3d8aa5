// The host text reader: lines, numbers, flags and fields of arbitrary files.
#include "fuzz_common.h"
#include "zorvane/call/readbas.h"

// Puts the input into a scratch file, opens it and reads it with five readers in rotation, so that
// line, number, flag and field reads follow one another on the same open file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzing::run_door_code([&](testing_support::FakeDevice&) {
        zorvane::openfile(fuzzing::write_input(data, size, "TEXT"));
        zorvane::Text<255> t;
        std::int16_t n;
        bool flag;
        // At most 40 reads, eight rounds of the five, bound the work on a long input.
        for (int i = 0; i < 40 && !zorvane::readbas_eof(); ++i) {
            switch (i % 5) {
                case 0: zorvane::readbas_clean_line(t, 256); break;
                case 1: zorvane::readbas_int(n); break;
                case 2: zorvane::readbas_flag(flag); break;
                case 3: zorvane::readbas_field(t, 3); break;
                default: zorvane::readbas_dir_field(t); break;
            }
        }
        zorvane::readbas_close();
    });
}
