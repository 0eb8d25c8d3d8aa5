// Start-up: the command line and the run-wide defaults of module initialisation, and the
// driver type read from the settings file.
#include "zorvane/lifecycle/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files_fixture.h"
#include "zorvane/call/readbas.h"
#include "zorvane/console/output.h"
#include "zorvane/lifecycle/host_files.h"

namespace {

using namespace zorvane;
using files_testing::FilesTest;
using testing_support::ProgramExit;
namespace fs = std::filesystem;

class Startup : public FilesTest {
protected:
    // Takes the parameters by value because argv holds bare pointers into these strings, which
    // must live until module_initialisation returns. The program name goes in as argv[0] before
    // any pointer is taken, since an insert may move the strings. The closing null is not counted
    // in argc: one parameter gives argc 2 and three argv entries.
    void initialise(std::vector<std::string> params) {
        params.insert(params.begin(), "kairon");
        std::vector<char*> argv;
        for (std::string& p : params) argv.push_back(p.data());
        argv.push_back(nullptr);
        module_initialisation(static_cast<int>(params.size()), argv.data());
    }
};

// The third parameter decides the mode: its first letter is kept in the case typed, and '-' stands
// for a missing one.
TEST_F(Startup, CommandLine) {
    struct Case {
        std::vector<std::string> params;
        std::string system_dir, pcboard_sys;
        char mode_letter;
        // The second G counts for XG but not for G or XGG. A local run needs LOCAL in capitals
        // with nothing after it: "local" and LOCAL followed by X both give false.
        bool second_g, local;
    };
    const Case cases[] = {
        {{"S.CFG", "C:\\", "LOCAL"}, "C:", "C:\\PCBOARD.SYS", 'L', false, true},
        {{"S.CFG", "C:\\PCB", "local"}, "C:\\PCB", "C:\\PCB\\PCBOARD.SYS", 'l', false, false},
        {{"S.CFG", "C:/", "XG"}, "C:", "C:\\PCBOARD.SYS", 'X', true, false},
        {{"S.CFG", "ABC", "G"}, "ABC", "ABC\\PCBOARD.SYS", 'G', false, false},
        {{"S.CFG", "/srv/bbs/", "XGG"}, "/srv/bbs/", "/srv/bbs/PCBOARD.SYS", 'X', false, false},
        {{"S.CFG", "D:", "LOCAL", "X"}, "D:", "D:\\PCBOARD.SYS", 'L', false, false},
        {{"S.CFG"}, "", "\\PCBOARD.SYS", '-', false, false},
    };
    for (const Case& c : cases) {
        const std::string what = c.params.back();
        initialise(c.params);
        EXPECT_EQ(run.config_file_name.view(), "S.CFG");
        EXPECT_EQ(run.system_dir.view(), c.system_dir) << what;
        EXPECT_EQ(run.pcboard_sys_path.view(), c.pcboard_sys) << what;
        EXPECT_EQ(run.mode_letter, c.mode_letter) << what;
        EXPECT_EQ(run.mode_second_g, c.second_g) << what;
        EXPECT_EQ(local_run_requested(), c.local) << what;
    }
}

TEST_F(Startup, RunWideDefaults) {
    // Must be set before initialise, which is expected to take the shell command from it; it is
    // removed afterwards so that later tests do not inherit it.
    setenv("COMSPEC", "/bin/dash", 1);
    // These three values are made dirty first, so the zeros and the false checked below can only
    // come from the initialisation.
    host.user_record.bytes[7] = 9;
    output.line_count = 12;
    output.trace_on = true;
    initialise({"S.CFG", "C:\\PCB"});
    unsetenv("COMSPEC");
    EXPECT_EQ(run.kit_version.view(), "3.3 of 06-27-90");
    EXPECT_EQ(run.door_batch_path.view(), "C:\\PCB\\$DOOR.BAT");
    EXPECT_EQ(run.shell_command.view(), "/bin/dash");
    const PcboardSys& sys = host.pcboard_sys_image;
    EXPECT_EQ(sys.text(sys_field::display_switch), "-1");
    EXPECT_EQ(sys.text(sys_field::port_speed), "19200");
    EXPECT_EQ(sys.text(sys_field::connect_speed), "Local");
    EXPECT_EQ(sys.text(sys_field::full_name), std::string(25, ' '));
    EXPECT_EQ(sys.bytes[127], ' ');
    EXPECT_EQ(host.user_record.bytes[7], 0);
    EXPECT_EQ(output.line_count, 0);
    EXPECT_FALSE(output.trace_on);
    EXPECT_FALSE(run.caller_log_name.saved());
}

TEST_F(Startup, DriverTypeFromTheFirstLineOfTheSettings) {
    struct Case {
        std::string first_line;
        bool local_login, uses_bios, bios_plain;
    };
    // Case does not matter but a leading blank does: " INTERRUPT" ends like BIOS, as does an empty
    // line. In the last row a local login outweighs the driver named in the file.
    const Case cases[] = {
        {"interrupt", false, false, true}, {"Handshake", false, false, true},
        {"pcbtrap", false, true, false},   {" INTERRUPT", false, true, true},
        {"BIOS", false, true, true},       {"", false, true, true},
        {"Interrupt", true, true, true},
    };
    initialise({"kairon.cfg", "C:\\PCB"});
    for (const Case& c : cases) {
        write_file("kairon.cfg", c.first_line + "\r\n10\r\n");
        output.local_login = c.local_login;
        // Both flags start as the opposite of what is expected, so a row passes only if
        // read_driver_type sets them itself.
        run.driver_uses_bios = !c.uses_bios;
        run.driver_bios_plain = !c.bios_plain;
        read_driver_type();
        EXPECT_EQ(run.driver_uses_bios, c.uses_bios) << c.first_line;
        EXPECT_EQ(run.driver_bios_plain, c.bios_plain) << c.first_line;
    }
    EXPECT_EQ(run.start_directory.view(), fs::current_path().string());
}

TEST_F(Startup, DriverTypeSettingsNamedNoneOpensNothing) {
    initialise({"NONE", "C:\\PCB"});
    // A local login gives the same two flags, so it is ruled out here to leave the name NONE as
    // the cause.
    output.local_login = false;
    read_driver_type();  // no file NONE exists: opening it would be fatal
    EXPECT_TRUE(run.driver_uses_bios);
    EXPECT_TRUE(run.driver_bios_plain);
}

TEST_F(Startup, MissingSettingsFileIsFatal10000) {
    initialise({path("absent.cfg"), "C:\\PCB"});
    // Starts true so that the false checked below shows the failed open was recorded.
    readbas.file_open_ok = true;
    try {
        read_driver_type();
        FAIL() << "returned";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 99);
    }
    EXPECT_FALSE(readbas.file_open_ok);
    // The log carries the error number with a thousands comma and the full path, while the exit
    // code is 99.
    EXPECT_NE(read_file("$door.err").find(" Error: [10,000] Can't open: " + path("absent.cfg")),
              std::string::npos);
}

}  // namespace
