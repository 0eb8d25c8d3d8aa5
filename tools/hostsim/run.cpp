// hostsim run: starts the door as a host does (cwd the system directory, parameters
// KAIRON.CFG DIR [LOCAL]), either on this terminal (LOCAL) or for a remote caller on a new
// pty (COMDEV=stdio) whose other side is relayed to this terminal or to standard input and
// output. Afterwards it reports what the door left in the host's files.
#include "tools/hostsim/run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/hostsim/drop_board.h"
#include "zorvane/comm/wire_charset.h"
#include "zorvane/util/strings.h"

namespace hostsim {

namespace fs = std::filesystem;
namespace sf = zorvane::sys_field;
using zorvane::PcboardSys;
using zorvane::UserRecord;

namespace {

constexpr unsigned char hang_up_key = 0x1D;  // Ctrl-]
constexpr std::size_t most_pending_input = 1 << 16;

// --- the terminal of the person playing ------------------------------------------------------

// The door's code page 437 as UTF-8, for a person's terminal: the same table that a UTF-8
// caller's wire uses.
std::string as_utf8(const char* bytes, std::size_t n) {
    std::string out;
    out.reserve(n);
    char utf8[4];
    for (std::size_t i = 0; i < n; ++i)
        out.append(utf8, static_cast<std::size_t>(
                             zorvane::cp437_to_utf8(static_cast<std::uint8_t>(bytes[i]), utf8)));
    return out;
}

void write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;  // the reader went away: nothing more to show
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

// Raw mode for the run; the old mode comes back on destruction.
class RawTerminal {
public:
    explicit RawTerminal(int fd) : fd_(fd) {
        if (!::isatty(fd) || ::tcgetattr(fd, &saved_) != 0) return;
        termios raw = saved_;
        ::cfmakeraw(&raw);
        active_ = ::tcsetattr(fd, TCSANOW, &raw) == 0;
    }
    ~RawTerminal() { restore(); }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;
    void restore() {
        if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
        active_ = false;
    }

private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

// --- signals, through a pipe the relay polls -------------------------------------------------

int signal_pipe[2] = {-1, -1};

void note_signal(int sig) {
    const int saved = errno;
    const char c = static_cast<char>(sig);
    [[maybe_unused]] ssize_t ignored = ::write(signal_pipe[1], &c, 1);
    errno = saved;
}

bool open_signal_pipe() {
    if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction sa {};
    sa.sa_handler = note_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGCHLD, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

std::vector<char*> c_argv(std::vector<std::string>& args) {
    std::vector<char*> v;
    for (std::string& a : args) v.push_back(a.data());
    v.push_back(nullptr);
    return v;
}

// --- the remote caller -------------------------------------------------------------------

// The caller's Enter as the host passes it on: each CR gets the LF or NUL of the form after
// it; one the caller typed already (CR LF from a script) is not doubled.
class EnterRelay {
public:
    explicit EnterRelay(EnterForm form) : form_(form) {}
    void append(const char* in, std::size_t n, std::string& out) {
        for (std::size_t i = 0; i < n; ++i) {
            const char c = in[i];
            const bool tail_sent = tail_sent_;
            tail_sent_ = false;
            if (tail_sent && (c == '\n' || c == '\0')) continue;
            out += c;
            if (c != '\r' || form_ == EnterForm::cr || form_ == EnterForm::host_default) continue;
            out += form_ == EnterForm::cr_lf ? '\n' : '\0';
            tail_sent_ = true;
        }
    }

private:
    EnterForm form_;
    bool tail_sent_ = false;
};

class Relay {
public:
    Relay(int master, int slave, pid_t child, int hangup_delay_ms, EnterForm enter)
        : master_(master),
          slave_(slave),
          child_(child),
          hangup_delay_ms_(hangup_delay_ms),
          enter_(enter) {
        interactive_ = ::isatty(STDIN_FILENO);
        utf8_out_ = ::isatty(STDOUT_FILENO);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }

    // Relays until the door has ended; returns its wait status.
    int run() {
        last_output_ = now_ms();
        while (!ended_) {
            step();
        }
        if (master_ >= 0) drain_output();
        hang_up();
        return status_;
    }

private:
    void step() {
        pollfd fds[3] = {{signal_pipe[0], POLLIN, 0}, {-1, 0, 0}, {-1, 0, 0}};
        if (master_ >= 0)
            fds[1] = {master_, static_cast<short>(POLLIN | (to_door_.empty() ? 0 : POLLOUT)), 0};
        if (stdin_open_ && master_ >= 0 && to_door_.size() < most_pending_input)
            fds[2] = {STDIN_FILENO, POLLIN, 0};
        if (::poll(fds, 3, timeout()) < 0 && errno != EINTR) ended_ = true;
        if (fds[0].revents & POLLIN) take_signals();
        if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) take_input();
        if (fds[1].revents & POLLOUT) send_input();
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) take_output();
        if (timeout() == 0) hang_up_when_read();
    }

    // A scripted caller hangs up once the door has read everything typed and has been quiet
    // for the hang-up delay; input still unread gives the door another delay.
    void hang_up_when_read() {
        int unread = 0;
        if (::ioctl(slave_, FIONREAD, &unread) == 0 && unread > 0)
            last_output_ = now_ms();
        else
            hang_up();
    }

    // While a scripted caller's last input may still be unread, the quiet time is the wait.
    int timeout() const {
        if (stdin_open_ || master_ < 0 || !to_door_.empty()) return -1;
        const std::int64_t left = last_output_ + hangup_delay_ms_ - now_ms();
        return left < 0 ? 0 : static_cast<int>(left);
    }

    void take_signals() {
        char sigs[64];
        const ssize_t n = ::read(signal_pipe[0], sigs, sizeof sigs);
        for (ssize_t i = 0; i < n; ++i)
            if (sigs[i] == SIGTERM || sigs[i] == SIGHUP) hang_up();
        int status = 0;
        if (::waitpid(child_, &status, WNOHANG) == child_) {
            status_ = status;
            ended_ = true;
        }
    }

    void take_input() {
        char buf[4096];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && errno == EINTR) return;
        if (n <= 0) {
            stdin_open_ = false;
            last_output_ = now_ms();
            if (interactive_) hang_up();  // the terminal went away
            return;
        }
        std::size_t count = static_cast<std::size_t>(n);
        const bool hang_up_asked = interactive_ && std::memchr(buf, hang_up_key, count) != nullptr;
        if (hang_up_asked)
            count = static_cast<std::size_t>(
                static_cast<const char*>(std::memchr(buf, hang_up_key, count)) - buf);
        enter_.append(buf, count, to_door_);
        send_input();
        if (hang_up_asked) hang_up();
    }

    void send_input() {
        if (master_ < 0 || to_door_.empty()) return;
        const ssize_t w = ::write(master_, to_door_.data(), to_door_.size());
        if (w > 0) to_door_.erase(0, static_cast<std::size_t>(w));
    }

    void take_output() {
        char buf[8192];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
            hang_up();  // the door closed its side
            return;
        }
        show(buf, static_cast<std::size_t>(n));
        last_output_ = now_ms();
    }

    void drain_output() {
        char buf[8192];
        for (ssize_t n; (n = ::read(master_, buf, sizeof buf)) > 0;)
            show(buf, static_cast<std::size_t>(n));
    }

    void show(const char* buf, std::size_t n) {
        if (utf8_out_) {
            const std::string text = as_utf8(buf, n);
            write_all(STDOUT_FILENO, text.data(), text.size());
        } else {
            write_all(STDOUT_FILENO, buf, n);
        }
    }

    // The caller drops the line: the pty's master side closes.
    void hang_up() {
        if (master_ < 0) return;
        ::close(master_);
        master_ = -1;
        to_door_.clear();
    }

    int master_, slave_;
    pid_t child_;
    int hangup_delay_ms_;
    EnterRelay enter_;
    bool interactive_ = false, utf8_out_ = false;
    bool stdin_open_ = true;
    bool ended_ = false;
    int status_ = 0;
    std::string to_door_;
    std::int64_t last_output_ = 0;
};

void set_door_environment(const std::string& console) {
    ::setenv("COMDEV", "stdio", 1);
    ::setenv("ZORCONSOLE", console.empty() ? "none" : console.c_str(), 1);
}

// Starts the door in `dir` as a child process: `prepare` sets up its descriptors and
// environment first. The child's pid, or -1 (said) when fork fails.
template <typename Prepare>
pid_t start_door(std::vector<std::string>& args, const std::string& dir, Prepare prepare) {
    std::vector<char*> argv = c_argv(args);
    const pid_t pid = ::fork();
    if (pid == 0) {
        prepare();
        if (::chdir(dir.c_str()) == 0) ::execv(argv[0], argv.data());
        std::fprintf(stderr, "hostsim: cannot start %s: %s\n", argv[0], std::strerror(errno));
        ::_exit(127);
    }
    if (pid < 0) std::perror("hostsim: fork");
    return pid;
}

// The caller's side: the terminal relayed to the door's line until the door ends.
int relay_call(int ours, int doors, pid_t pid, const RunOptions& o, const char* banner) {
    RawTerminal terminal(STDIN_FILENO);
    if (::isatty(STDIN_FILENO)) std::fputs(banner, stderr);
    // The door's end stays open here only so that the relay can see what it has not read yet.
    Relay relay(ours, doors, pid, o.hangup_delay_ms, o.enter);
    const int status = relay.run();
    ::close(doors);
    terminal.restore();
    return exit_code_of(status);
}

int run_remote(std::vector<std::string> args, const std::string& dir, const RunOptions& o) {
    int master = -1, slave = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    // The line is raw from the start, as a host hands it over: what a caller types before
    // the door has set up its line is neither echoed nor translated.
    termios raw{};
    ::cfmakeraw(&raw);
    ::cfsetspeed(&raw, B19200);
    if (::openpty(&master, &slave, nullptr, &raw, &size) != 0 || !open_signal_pipe()) {
        std::perror("hostsim: pty");
        return 2;
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    const pid_t pid = start_door(args, dir, [&] {
        ::signal(SIGPIPE, SIG_DFL);
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, STDIN_FILENO);
        ::dup2(slave, STDOUT_FILENO);
        if (slave > STDERR_FILENO) ::close(slave);
        set_door_environment(o.console);
    });
    if (pid < 0) return 2;
    return relay_call(master, slave, pid, o, "hostsim: you are the caller; Ctrl-] hangs up.\r\n");
}

// Synchronet's socket I/O: the door inherits one end of a socket as descriptor 3 (DOOR32.SYS
// line 2), with /dev/null on standard input and output; hostsim relays the other end.
int run_socket(std::vector<std::string> args, const std::string& dir, const RunOptions& o) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0 || !open_signal_pipe()) {
        std::perror("hostsim: socket");
        return 2;
    }
    const pid_t pid = start_door(args, dir, [&] {
        ::signal(SIGPIPE, SIG_DFL);
        ::setsid();
        if (pair[1] == socket_handle)
            ::fcntl(socket_handle, F_SETFD, 0);
        else
            ::dup2(pair[1], socket_handle);
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::unsetenv("COMDEV");
        ::setenv("ZORCONSOLE", o.console.empty() ? "none" : o.console.c_str(), 1);
    });
    if (pid < 0) return 2;
    return relay_call(pair[0], pair[1], pid, o,
                      "hostsim: you are the caller on a socket; Ctrl-] hangs up.\r\n");
}

int run_local(std::vector<std::string> args, const std::string& dir) {
    const pid_t pid = start_door(args, dir, [] { ::unsetenv("COMDEV"); });  // no caller's line
    if (pid < 0) return 2;
    // Like system(): the terminal's Ctrl-C is for the door, which ignores it.
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGQUIT, SIG_IGN);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGQUIT, SIG_DFL);
    return exit_code_of(status);
}

// --- before and after ------------------------------------------------------------------------

std::string door_beside_hostsim() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("kairon") : (self.parent_path() / "kairon").string();
}

std::uintmax_t file_size_or_0(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t n = fs::file_size(path, ec);
    return ec ? 0 : n;
}

std::string read_from(const std::string& path, std::uintmax_t offset) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    in.seekg(static_cast<std::streamoff>(offset));
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Snapshot {
    std::optional<PcboardSys> sys;
    std::optional<UserRecord> user;
    std::uintmax_t log_size = 0;
};

Snapshot take_snapshot(const BoardPaths& board, int user) {
    return {read_pcboard_sys(board.dir), read_user(board, user), file_size_or_0(board.caller_log)};
}

// A new call: PCBOARD.SYS written for the user, as the host does at logon.
bool log_on(const BoardPaths& board, int n, const BoardOptions& options) {
    const std::optional<UserRecord> user = read_user(board, n);
    if (!user) {
        std::fprintf(stderr, "hostsim: the user file has no record %d\n", n);
        return false;
    }
    std::printf("hostsim: user %d (%s) logs on\n", n,
                std::string(zorvane::trimmed_right(user->text(zorvane::user_field::name))).c_str());
    return write_pcboard_sys(board.dir, logon_record(*user, n, options));
}

bool blank_from_9(const PcboardSys& s) {
    return std::all_of(std::begin(s.bytes) + 9, std::end(s.bytes),
                       [](std::uint8_t b) { return b == ' '; });
}

void report_pcboard_sys(const Snapshot& before, const Snapshot& after, bool local) {
    if (!after.sys) {
        std::printf("PCBOARD.SYS: missing or short\n");
        return;
    }
    const bool same =
        before.sys && std::equal(std::begin(before.sys->bytes), std::end(before.sys->bytes),
                                 std::begin(after.sys->bytes));
    if (same) {
        std::printf("PCBOARD.SYS: unchanged%s\n", local ? " (LOCAL run)" : "");
        return;
    }
    if (blank_from_9(*after.sys)) {
        std::printf("PCBOARD.SYS: blanked from offset 9 - the door logged the caller off\n");
        return;
    }
    std::printf("time credited: %+d minutes (credit field)\n", after.sys->word(sf::credit));
    std::printf("minutes left: %d\n", after.sys->word(sf::minutes_left));
    if (before.sys) {
        std::printf("PCBOARD.SYS changes:\n");
        print_changes(before.sys->bytes, after.sys->bytes, sizeof after.sys->bytes,
                      pcboard_sys_fields());
    }
}

void report_user(const Snapshot& before, const Snapshot& after, int n) {
    if (!before.user || !after.user) {
        std::printf("user %d: record missing\n", n);
        return;
    }
    std::printf("user %d record:\n", n);
    if (print_changes(before.user->bytes, after.user->bytes, sizeof after.user->bytes,
                      user_fields()) == 0)
        std::printf("  unchanged\n");
}

void report_caller_log(const BoardPaths& board, std::uintmax_t from) {
    if (board.caller_log.empty()) return;
    const std::string added = read_from(board.caller_log, from);
    std::printf("caller log, new lines:\n");
    std::size_t start = 0;
    while (start < added.size()) {
        std::size_t end = added.find('\n', start);
        if (end == std::string::npos) end = added.size();
        std::string line = added.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::printf("  %s\n", line.c_str());
        start = end + 1;
    }
}

// A call as one of today's hosts makes it: the drop file of the board's NODE directory, and
// afterwards what came back the way that host reads it.
int run_drop_call(const BoardPaths& board, const DropBoard& drop, const RunOptions& o) {
    std::vector<std::string> args = {o.door.empty() ? door_beside_hostsim() : o.door,
                                     settings_file_name, drop.drop_file};
    args.insert(args.end(), o.door_args.begin(), o.door_args.end());
    const std::string log = (fs::path(board.dir) / "CALLER.LOG").string();
    remove_moduser_dat(drop);
    const DropSnapshot before = drop_snapshot(drop);
    const std::uintmax_t log_size = file_size_or_0(log);
    std::fflush(stdout);
    RunOptions call = o;  // today's hosts pass a telnet client's Enter on as it was typed
    if (call.enter == EnterForm::host_default) call.enter = EnterForm::cr_lf;
    const int code =
        drop.socket ? run_socket(args, board.dir, call) : run_remote(args, board.dir, call);
    const DropSnapshot after = drop_snapshot(drop);
    std::printf("\n---- hostsim: the door has ended ----\n");
    std::printf("exit code: %d\n", code);
    report_drop(drop, before, after);
    BoardPaths door_log = board;
    door_log.caller_log = log;
    report_caller_log(door_log, log_size);
    std::fflush(stdout);
    return code;
}

}  // namespace

int run_door(const std::string& dir, const RunOptions& o) {
    const std::optional<BoardPaths> board = read_board(dir);
    if (!board) return 2;
    if (const std::optional<DropBoard> drop = find_drop_board(board->dir); drop && !o.local)
        return run_drop_call(*board, *drop, o);
    int caller = 1;
    if (!o.local) {
        const std::optional<PcboardSys> sys = read_pcboard_sys(board->dir);
        if (o.user || !sys || !zorvane::caller_valid(*sys)) {
            caller = o.user.value_or(o.logon.user);
            if (!log_on(*board, caller, o.logon)) return 2;
        } else {
            caller = sys->uword(sf::user_number);
        }
    }
    std::vector<std::string> args = {o.door.empty() ? door_beside_hostsim() : o.door,
                                     settings_file_name, board->dos_paths ? "C:\\" : board->dir};
    args.insert(args.end(), o.door_args.begin(), o.door_args.end());
    if (o.local) args.push_back("LOCAL");

    const Snapshot before = take_snapshot(*board, caller);
    std::fflush(stdout);
    const int code = o.local ? run_local(args, board->dir) : run_remote(args, board->dir, o);
    const Snapshot after = take_snapshot(*board, caller);

    std::printf("\n---- hostsim: the door has ended ----\n");
    std::printf("exit code: %d\n", code);
    report_pcboard_sys(before, after, o.local);
    report_user(before, after, caller);
    report_caller_log(*board, before.log_size);
    std::fflush(stdout);
    return code;
}

int show_board(const std::string& dir, int user) {
    const std::optional<BoardPaths> board = read_board(dir);
    if (!board) return 2;
    const std::optional<PcboardSys> sys = read_pcboard_sys(board->dir);
    if (sys) {
        std::printf("PCBOARD.SYS%s:\n",
                    zorvane::caller_valid(*sys) ? "" : " (no caller logged on)");
        print_record(sys->bytes, pcboard_sys_fields());
    } else {
        std::printf("PCBOARD.SYS: missing or short\n");
    }
    if (user == 0) user = sys && zorvane::caller_valid(*sys) ? sys->uword(sf::user_number) : 1;
    const std::optional<UserRecord> record = read_user(*board, user);
    if (!record) {
        std::printf("user %d: no such record\n", user);
        return 1;
    }
    std::printf("user %d:\n", user);
    print_record(record->bytes, user_fields());
    return 0;
}

}  // namespace hostsim
