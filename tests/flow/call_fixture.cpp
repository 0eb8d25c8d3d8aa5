/*
 * Runs a whole call of the door inside the test process and gives tests the files it reads and
 * leaves. SetUp clears the environment and moves into a fresh directory. A test then makes a board
 * there, scripts the keys and calls run_door or run_door_on, which turns the door's exit into a
 * return value. The file helpers work on that same directory, so they serve both to prepare a call
 * and to check it. TearDown undoes the process-wide changes, which lets one test run several calls
 * by calling TearDown and SetUp between them.
 */
#include "flow/call_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "game/games.h"
#include "game/main_flow.h"
#include "support/door_state.h"
#include "support/temp_dir.h"
#include "support/text_count.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/platform/signal_rules.h"

namespace flow_testing {

namespace {

using zorvane::PcboardSys;
using zorvane::UserRecord;
namespace sf = zorvane::sys_field;

// Everything the door reads from its environment, cleared for each call so that the shell the
// tests run from cannot steer the door (a trace file, a drive mapping, a plain-text screen).
constexpr const char* door_environment[] = {
    "ZORDEBUG",   "CAPFILE",    "RETRY_COUNT", "PCB",        "OVCRT",   "COMSPEC",
    "ZORDRIVE_C", "ZORCONSOLE", "COMDEV",      "ZORPRINTER", "COMBASE", "COMIRQ",
};

// The door's start-up installs its signal rules for the whole process (Ctrl-C ignored, a
// wake pipe for SIGHUP and SIGTERM). A test process goes on after the call: it gets the
// default dispositions back, and a later door, or a child forked for another test, makes a
// wake pipe of its own instead of sharing this one.
void remove_signal_rules() {
    namespace pf = zorvane::platform;
    // The handlers go before the pipe is closed, so a late signal cannot reach a closed
    // descriptor.
    pf::default_signal_dispositions();
    if (pf::signals.wake_read >= 0) ::close(pf::signals.wake_read);
    if (pf::signals.wake_write >= 0) ::close(pf::signals.wake_write);
    pf::signals = {};
}

}  // namespace

// --- CallFlow --------------------------------------------------------------------------------

void CallFlow::SetUp() {
    for (const char* name : door_environment) {
        const char* value = std::getenv(name);
        // The value is copied before unsetenv, which may invalidate the pointer. An empty optional
        // records a variable that was not set, as distinct from one set to an empty string.
        saved_env_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        unsetenv(name);
    }
    testing_support::reset_door_state();
    old_cwd_ = fs::current_path();
    dir_ = testing_support::make_temp_dir("zorflow");
    fs::current_path(dir_);
    backdated_to_ = fs::file_time_type::clock::now() - std::chrono::hours(1);
}

void CallFlow::TearDown() {
    remove_signal_rules();
    // Leave the directory before it is removed, or the process would be left with a working
    // directory that no longer exists.
    fs::current_path(old_cwd_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    for (const auto& [name, value] : saved_env_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

void CallFlow::make_board(hostsim::BoardOptions options) {
    // ASSERT_TRUE returns from this function alone; the calling test goes on after a failure.
    ASSERT_TRUE(hostsim::make_board(dir_.string(), options));
    PcboardSys sys = pcboard_sys();
    sys.set_word(sf::logon_minute, logon_minute);
    sys.set_text(sf::logon_time, "14:05");
    sys.set_text(zorvane::Field{67, 6}, today);  // date of the logon
    write_pcboard_sys(sys);
}

std::string CallFlow::make_drop_board(std::string_view drop_name, std::string_view bytes) {
    EXPECT_TRUE(hostsim::make_board(dir_.string(), {}));
    fs::create_directory(dir_ / node_dir);
    const fs::path drop = dir_ / node_dir / drop_name;
    std::ofstream(drop, std::ios::binary | std::ios::trunc) << bytes;
    return drop.string();
}

int CallFlow::run_door(bool local) { return run_door_on(dir_.string(), local); }

int CallFlow::run_door_on(const std::string& target, bool local) {
    // The strings must be complete, LOCAL included, before argv takes pointers into them: a later
    // push_back could move them. The argument count is 3, or 4 with LOCAL, and leaves out the
    // closing null.
    std::vector<std::string> params = {"kairon", path(hostsim::settings_file_name), target};
    if (local) params.push_back("LOCAL");
    std::vector<char*> argv;
    for (std::string& p : params) argv.push_back(p.data());
    argv.push_back(nullptr);
    try {
        zorvane::module_initialisation(static_cast<int>(params.size()), argv.data());
        kairon::main_flow();
    } catch (const testing_support::ProgramExit& exit) {
        return exit.code;
    }
}

std::string CallFlow::read_file(std::string_view name) const {
    std::ifstream in(path(name), std::ios::binary);
    // A missing file reads as an empty string, just like an empty one.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void CallFlow::write_file(std::string_view name, std::string_view content) const {
    std::ofstream(path(name), std::ios::binary | std::ios::trunc) << content;
}

PcboardSys CallFlow::pcboard_sys() const {
    const std::string bytes = read_file("PCBOARD.SYS");
    EXPECT_EQ(bytes.size(), sizeof(PcboardSys::bytes));
    PcboardSys sys;
    // The size check above does not stop the function, so the smaller size keeps the copy within
    // both buffers.
    std::copy_n(bytes.begin(), std::min(bytes.size(), sizeof sys.bytes), sys.bytes);
    return sys;
}

void CallFlow::write_pcboard_sys(const PcboardSys& sys) const {
    write_file("PCBOARD.SYS",
               std::string_view(reinterpret_cast<const char*>(sys.bytes), sizeof sys.bytes));
}

UserRecord CallFlow::user(int n) const {
    const std::string file = read_file("USERS");
    // Records count from 1: user 2 starts one record length into the file.
    const std::size_t at = static_cast<std::size_t>(n - 1) * sizeof(UserRecord::bytes);
    UserRecord record;
    EXPECT_GE(file.size(), at + sizeof record.bytes);
    if (file.size() >= at + sizeof record.bytes)
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), sizeof record.bytes,
                    record.bytes);
    return record;
}

void CallFlow::write_user(int n, const UserRecord& record) const {
    std::string file = read_file("USERS");
    const std::size_t at = static_cast<std::size_t>(n - 1) * sizeof(UserRecord::bytes);
    // Equal lengths on both sides leave the other records where they are. The record must already
    // exist; replace throws if its start lies past the end of the file.
    file.replace(at, sizeof record.bytes, reinterpret_cast<const char*>(record.bytes),
                 sizeof record.bytes);
    write_file("USERS", file);
}

void CallFlow::backdate(std::string_view name) const {
    fs::last_write_time(path(name), backdated_to_);
}

bool CallFlow::changed(std::string_view name) const {
    return fs::last_write_time(path(name)) != backdated_to_;
}

std::string CallFlow::log_record(std::string_view text) {
    // "      Minutes Used: 1" has 21 characters, so it gets 41 spaces and, with CR LF, makes 64
    // bytes.
    std::string line(text.substr(0, 62));
    line.resize(62, ' ');
    return line + "\r\n";
}

std::string CallFlow::first_guess3_secret() {
    // Repeats the door's seeding and first draw, so the bound must stay equal to the game's. It
    // reseeds the shared generator, and predicts no later draw.
    kairon::random_seed(testing_support::FakeDevice::scripted_entropy);
    return std::to_string(kairon::random_below(4));
}

int CallFlow::occurrences(std::string_view haystack, std::string_view needle) {
    return testing_support::count_of(haystack, needle);
}

}  // namespace flow_testing
