// The node status file, as the sysop's node list and the node-chat check read it.
// Input: one byte, this node's number; then the file (53-byte records).
#include <string>

#include "fuzz_common.h"
#include "zorvane/console/output.h"
#include "zorvane/lifecycle/host_files.h"
#include "zorvane/sysop/chat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    return fuzzing::run_door_code([&](testing_support::FakeDevice&) {
        fuzzing::remote_caller();
        using namespace zorvane;
        BoardSetup& b = host.board_setup;
        savestr(b.node_status_file, fuzzing::write_input(data + 1, size - 1, "NODES"));
        b.multi_node = true;
        savestr(b.node_id, std::to_string(data[0]));
        output.line_count = -30000;  // non-stop: no More prompts to answer
        show_node_status();
        check_node_chat();
    });
}
