// What a caller types, read as the menus read it: the line editor, the command words and the
// answer translation, whose DISP- answers show a display file through the file-security
// list. Input: the caller's bytes; one prompt is asked for every line they make.
#include <algorithm>
#include <string>

#include "fuzz_common.h"
#include "zorvane/console/key_input.h"
#include "zorvane/console/paging.h"
#include "zorvane/lifecycle/host_files.h"

namespace {

// The board's files the answers reach, written into the scratch directory.
void write_board_files() {
    auto write = [](const char* name, std::string_view text) {
        fuzzing::write_input(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), name);
    };
    write("ZORXMORE",
          "; level  answer  replacement\r\n0 STOP N\r\n0 NEWS DISP-NEWS\r\n"
          "0 HELP DISP-HELP MORE\r\n20 SECRET DISP-SECRET\r\n");
    write("NEWS", "@X0ENews of the board@X07\r\nHello @FIRST@, you have @TIMELEFT@ minutes.\r\n");
    write("HELP", "Answers: Y, N, NS, STOP, NEWS.\r\n");
    write("SECRET", "For the sysop's eyes.\r\n");
    write("FSEC", ",NEWS,0,\r\n,SECRET,20,LETMEIN\r\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzing::run_door_code([&](testing_support::FakeDevice& device) {
        using namespace zorvane;
        fuzzing::remote_caller();
        write_board_files();
        savestr(host.board_setup.security_list, fuzzing::ScratchDir::path() + "/FSEC");
        host.board_setup.keyboard_timeout = 1;  // a prompt left waiting ends the call soon
        const std::string typed = std::string(reinterpret_cast<const char*>(data), size) + "\r";
        device.caller_types(typed);
        const auto lines =
            std::min<std::ptrdiff_t>(std::count(typed.begin(), typed.end(), '\r'), 64);
        for (std::ptrdiff_t i = 0; i < lines && !run.logoff_pending; ++i) {
            ask("Your choice", "(1-4,P,Q)");
            for (int words = 0; words < 16 && !keys.stacked_input.empty(); ++words) next_word();
        }
    });
}
