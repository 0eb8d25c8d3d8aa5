// Shared set-up of the fuzz targets: a private scratch directory, a scripted device and a
// clean door state per input, and the fatal path turned into an early return.
//
// Adding a target: fuzz/fuzz_<name>.cpp defines LLVMFuzzerTestOneInput, fuzz/corpus/<name>/
// holds its seeds (small, real-looking inputs). The fuzz build, the corpus replay of
// `make test` and fuzz/run.py all pick both up by name. A reader that is a pure function over
// bytes needs none of this header: the target calls it on (data, size) directly; that is the
// form for the drop-file readers (fuzz_door32_sys.cpp, fuzz_door_sys.cpp, ...) and the telnet
// filter (fuzz_telnet_filter.cpp). A reader of files writes the input with write_input and
// calls the real reader inside run_door_code.
//
// A crash found: fix it, and put its input (made small with -minimize_crash=1) into the
// target's corpus, so that every `make test` tries it again.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/door_state.h"
#include "support/fake_device.h"
#include "zorvane/comm/com_driver.h"
#include "zorvane/console/output.h"
#include "zorvane/lifecycle/host_files.h"
#include "zorvane/lifecycle/startup.h"

namespace fuzzing {

// The process's scratch directory under $TMPDIR (else /tmp), made on first use and removed at
// a normal exit (a crash leaves it for a look). Door code runs with it as the working
// directory: the error log of the fatal path and any relative name an input reaches land
// there, never in the directory the target was started from. Outside door code the working
// directory is the one the target was started in, so that libFuzzer's relative corpus paths
// keep working (its crash files go where -artifact_prefix says; fuzz/run.py gives one).
class ScratchDir {
public:
    static ScratchDir& get() {
        static ScratchDir dir;
        return dir;
    }
    static const std::string& path() { return get().path_; }
    void enter() const {
        if (chdir(path_.c_str()) != 0) fail("enter the fuzz scratch directory");
    }
    void leave() const {
        if (fchdir(started_in_) != 0) fail("return to the starting directory");
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

private:
    ScratchDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zor-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) fail("make the fuzz scratch directory");
        path_ = pattern;
        started_in_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (started_in_ < 0) fail("open the starting directory");
    }
    [[noreturn]] static void fail(const char* what) {
        std::perror(what);
        std::abort();
    }
    std::string path_;
    int started_in_ = -1;
};

// Writes the input to the named file in the scratch directory; returns its path.
inline std::string write_input(const std::uint8_t* data, std::size_t size, const char* name) {
    const std::string path = ScratchDir::path() + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

// The fatal path ends a real run; here it throws out of the door's code, which leaves its
// files open. Those are closed after every input so that a long run does not run out.
inline void close_leaked_files() {
    DIR* d = opendir("/proc/self/fd");
    if (!d) return;
    std::vector<int> leaked;
    while (dirent* e = readdir(d)) {
        char link[4096];
        std::string path = std::string("/proc/self/fd/") + e->d_name;
        ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
        if (n <= 0) continue;
        link[n] = '\0';
        if (std::strstr(link, "/zor-fuzz-")) leaked.push_back(std::atoi(e->d_name));
    }
    closedir(d);
    for (int fd : leaked) close(fd);
}

// A remote caller on port 1 through the BIOS driver with an hour to go and the local display
// on, as in a call: what the door shows reaches the scripted line and the local screen.
inline void remote_caller() {
    using namespace zorvane;
    run.mode_letter = '-';
    output.local_login = false;
    host.board_setup.port_number = 1;
    com_init();
    PcboardSys& sys = host.pcboard_sys_image;
    sys.set_text(sys_field::display_switch, "-1");
    sys.set_word(sys_field::logon_minute, 14 * 60 + 5);  // the scripted clock's start
    sys.set_word(sys_field::time_allowed, 60);
    host.first_name = "JOHN";
    host.full_name = "JOHN DOE";
    host.security_level = 10;
}

// Runs one input through door code on a scripted device, from a clean door state. The
// device is the hook for the program's end: the fatal path and run-time errors (exit code
// 99) and a normal end throw ProgramExit out of the door's code, and the input simply ends
// here. A refused input is an answer, not a crash; a crash is what the sanitizers or an
// abort() of the target report.
template <typename Body>
int run_door_code(Body&& body) {
    const ScratchDir& scratch = ScratchDir::get();
    scratch.enter();
    {
        testing_support::FakeDevice device;
        testing_support::reset_door_state();
        try {
            body(device);
        } catch (const testing_support::ProgramExit&) {
            std::remove("$door.err");  // one input's error log; a long run would fill the disk
        }
    }
    close_leaked_files();
    scratch.leave();
    return 0;
}

}  // namespace fuzzing
