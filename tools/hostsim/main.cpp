// hostsim: a stand-in BBS host. Makes a board directory, runs the door for one caller as a
// host would, and reports what the door left behind.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tools/hostsim/board.h"
#include "tools/hostsim/drop_board.h"
#include "tools/hostsim/run.h"

namespace {

using hostsim::BoardOptions;
using hostsim::RunOptions;

// Printed on standard error by usage(). Nothing ties this text to the options table below, so an
// option added, renamed or moved between make and run has to be changed in both.
constexpr const char* usage_text =
    "usage:\n"
    "  hostsim make DIR [options]      write a new board into DIR\n"
    "  hostsim run DIR [--local | --remote] [run options] [--] [door parameters]\n"
    "  hostsim show DIR [--user N]     print PCBOARD.SYS and a user record\n"
    "\n"
    "board options (make; run uses them when it logs a caller on):\n"
    "  --user N              the caller: user record N (1 sysop, 2 default, 1..4)\n"
    "  --graphics Y|N|7      ANSI graphics, none, or seven-bit (default N)\n"
    "  --local-speed         connect speed \"Local\": nobody on the serial line\n"
    "  --speed BPS           connect speed of a remote caller (default 2400)\n"
    "  --time-allowed M      minutes allowed for the call (default 60)\n"
    "  --event HH:MM         a scheduled event at HH:MM\n"
    "  --event-margin M      minutes the door must finish before the event (default 5)\n"
    "  --keyboard-timeout M  inactivity time-out in minutes, 0 none (default 10)\n"
    "  --multi-node NODE     a multi-node board; this is node NODE\n"
    "  --printer N           printer number, 0 none (default 0)\n"
    "  --page-length N       the caller's page length\n"
    "  --security N          the caller's security level\n"
    "  --language X          language suffix of the call\n"
    "  --dos-paths           PCBOARD.DAT names files as C:\\NAME; C: maps to DIR through\n"
    "                        ZORDRIVE_C (hostsim run sets it)\n"
    "  --force               replace a board that is already in DIR\n"
    "  --dropfile KIND       also the drop files as today's hosts write them:\n"
    "                        door32 (DOOR32.SYS, MODUSER.DAT read back), doorsys52\n"
    "                        (DOOR.SYS, line 42 read back), doorsys31 and maximus32\n"
    "                        (Maximus: Door.Sys or door32.sys in DIR/tmp/node01, its\n"
    "                        user record DIR/node/01/lastus.bbs read back, named by\n"
    "                        HOST.CFG), pcboard144 (PCBOARD.SYS of 144\n"
    "                        bytes and USERS.SYS, no PCBOARD.DAT), enigma (door32.sys\n"
    "                        in DIR/drop/node1, handle -1, nothing read back); run\n"
    "                        then uses it\n"
    "  --socket              door32: the caller on a socket whose handle is line 2\n"
    "\n"
    "run options:\n"
    "  --local               the door in a LOCAL run on this terminal\n"
    "  --remote              a remote caller on a new pty, relayed to this terminal\n"
    "                        (default); without a terminal, caller input comes from\n"
    "                        standard input and its end hangs up\n"
    "  --door PATH           the door program (default: kairon beside hostsim)\n"
    "  --console TTY         the door's local console (default: headless)\n"
    "  --hangup-delay MS     scripted caller: quiet time before hanging up (default 1000)\n"
    "  --enter cr|crlf|crnul what the caller's Enter reaches the door as (default: crlf\n"
    "                        for a drop file, as a host that filters the line passes a\n"
    "                        telnet client's Enter on; cr for the PCBoard way)\n";

// What parse gathers from the words after DIR. The board part serves make directly and becomes the
// logon record's options for run.
struct Args {
    BoardOptions board;
    RunOptions run;
    // board.user holds a number whether or not --user was typed, so this flag is what tells a
    // chosen caller from the default.
    bool user_given = false;
};

// The whole text has to be one decimal number: "12x" stops at the x, so p is not end and the
// result is false, though out already holds 12. An overflowing number fails with out unchanged. A
// minus sign parses, so callers check the range themselves.
bool to_int(const std::string& text, int& out) {
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end && !text.empty();
}

// The length test comes first because it makes t[2] and both substr calls valid. "07:30" passes,
// "7:30" fails on length and "24:00" fails on h < 24.
bool valid_time(const std::string& t) {
    int h = 0, m = 0;
    return t.size() == 5 && t[2] == ':' && to_int(t.substr(0, 2), h) && to_int(t.substr(3), m) &&
           h < 24 && m < 60;
}

using Apply = bool (*)(Args&, const std::string&);

struct Option {
    const char* name;
    bool takes_value;
    // show is parsed with make false, so for_run decides what show accepts too.
    bool for_make, for_run;
    // Stores the value in Args and returns false to refuse it. An option that takes no value gets
    // an empty string.
    Apply apply;
};

// The field is a template argument, so each instance is a plain function that fits Apply and can
// stand in the table. Zero passes; a negative number is refused after it has been stored, which is
// harmless only as long as parse stops on false.
template <int BoardOptions::*M>
bool board_number(Args& a, const std::string& v) {
    return to_int(v, a.board.*M) && a.board.*M >= 0;
}
// Parses into a local first, so a refused value leaves the field as it was. 0 to 255 pass, and a
// typed 0 stays distinct from an empty optional.
template <std::optional<int> BoardOptions::*M>
bool board_optional(Args& a, const std::string& v) {
    int n = 0;
    if (!to_int(v, n) || n < 0 || n > 255) return false;
    a.board.*M = n;
    return true;
}

// Rows follow the field order of Option: name, takes a value, for make, for run, apply. The
// lambdas must stay without captures, or they no longer convert to the Apply function pointer.
constexpr Option options[] = {
    {"--user", true, true, true,
     [](Args& a, const std::string& v) {
         a.user_given = true;
         return to_int(v, a.board.user) && a.board.user >= 1 && a.board.user <= hostsim::user_count;
     }},
    {"--graphics", true, true, true,
     [](Args& a, const std::string& v) {
         // The size test keeps v[0] from being read on an empty value. "YES" stores '?' and is
         // then refused below; lower-case "y" is refused as well.
         a.board.graphics = v.size() == 1 ? v[0] : '?';
         return v == "Y" || v == "N" || v == "7";
     }},
    {"--local-speed", false, true, true,
     [](Args& a, const std::string&) {
         a.board.local_speed = true;
         return true;
     }},
    {"--speed", true, true, true,
     [](Args& a, const std::string& v) {
         a.board.connect_speed = v;
         // Speed stays text and its length alone is checked: "19200" passes, "115200" has six
         // characters and is refused.
         return !v.empty() && v.size() <= 5;
     }},
    {"--time-allowed", true, true, true, board_number<&BoardOptions::time_allowed>},
    {"--event", true, true, true,
     [](Args& a, const std::string& v) {
         a.board.event = v;
         return valid_time(v);
     }},
    {"--event-margin", true, true, true, board_number<&BoardOptions::event_margin>},
    {"--keyboard-timeout", true, true, true, board_number<&BoardOptions::keyboard_timeout>},
    {"--multi-node", true, true, true,
     [](Args& a, const std::string& v) {
         a.board.node = v;
         return !v.empty();
     }},
    {"--printer", true, true, true, board_number<&BoardOptions::printer>},
    {"--page-length", true, true, true, board_optional<&BoardOptions::page_length>},
    {"--security", true, true, true, board_optional<&BoardOptions::security>},
    {"--language", true, true, true,
     [](Args& a, const std::string& v) {
         a.board.language = v;
         // An empty suffix passes here, unlike the empty node name above.
         return v.size() <= 4;
     }},
    {"--dos-paths", false, true, false,
     [](Args& a, const std::string&) {
         a.board.dos_paths = true;
         return true;
     }},
    {"--force", false, true, false,
     [](Args& a, const std::string&) {
         a.board.force = true;
         return true;
     }},
    {"--dropfile", true, true, false,
     [](Args& a, const std::string& v) {
         a.board.dropfile = v;
         return hostsim::valid_drop_kind(v);
     }},
    {"--socket", false, true, false,
     [](Args& a, const std::string&) {
         a.board.socket = true;
         return true;
     }},
    {"--local", false, false, true,
     [](Args& a, const std::string&) {
         a.run.local = true;
         return true;
     }},
    {"--remote", false, false, true,
     [](Args& a, const std::string&) {
         // Writes the same flag as --local, so the later of the two on the command line wins.
         a.run.local = false;
         return true;
     }},
    {"--door", true, false, true,
     [](Args& a, const std::string& v) {
         a.run.door = v;
         return !v.empty();
     }},
    {"--console", true, false, true,
     [](Args& a, const std::string& v) {
         a.run.console = v;
         return !v.empty();
     }},
    {"--hangup-delay", true, false, true,
     [](Args& a, const std::string& v) {
         return to_int(v, a.run.hangup_delay_ms) && a.run.hangup_delay_ms >= 0;
     }},
    {"--enter", true, false, true,
     [](Args& a, const std::string& v) {
         using hostsim::EnterForm;
         const struct {
             const char* word;
             EnterForm form;
         } forms[] = {
             {"cr", EnterForm::cr}, {"crlf", EnterForm::cr_lf}, {"crnul", EnterForm::cr_nul}};
         for (const auto& f : forms)
             if (v == f.word) {
                 a.run.enter = f.form;
                 return true;
             }
         // No word selects host_default. Left at that value, run_door's drop-file path turns it
         // into CR LF, while the relay otherwise passes a bare CR.
         return false;
     }},
};

// Exact match, so "--user=2" is not found. The pointer is into the static table and stays valid
// for the whole run.
const Option* find_option(std::string_view name) {
    for (const Option& o : options)
        if (name == o.name) return &o;
    return nullptr;
}

// Returns the exit code 2 so that main can return the call itself. Without a problem text, parse
// has already said what was wrong.
int usage(const char* problem = nullptr) {
    if (problem) std::fprintf(stderr, "hostsim: %s\n", problem);
    std::fputs(usage_text, stderr);
    return 2;
}

// Parses the options of a command; the words after "--" (or any word not an option, for
// run) are door parameters.
bool parse(const std::vector<std::string>& words, bool make, Args& a) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        // make has no door to pass parameters to, so there "--" falls through to the lookup and is
        // refused as unknown.
        if (w == "--" && !make) {
            // Takes the rest untouched: for "--local -- -x" i is 1 and door_args becomes "-x".
            // With nothing after "--" the list is empty.
            a.run.door_args.assign(words.begin() + static_cast<long>(i) + 1, words.end());
            return true;
        }
        const Option* o = find_option(w);
        if (!o || !(make ? o->for_make : o->for_run)) {
            std::fprintf(stderr, "hostsim: unknown option %s\n", w.c_str());
            return false;
        }
        std::string value;
        if (o->takes_value) {
            if (i + 1 >= words.size()) {
                std::fprintf(stderr, "hostsim: %s needs a value\n", w.c_str());
                return false;
            }
            // Advancing i keeps the value from being read as an option next time round. The value
            // may itself start with dashes: "--user --local" fails as a bad value for --user.
            value = words[++i];
        }
        // A repeated option is applied again, so its last value stands.
        if (!o->apply(a, value)) {
            std::fprintf(stderr, "hostsim: bad value for %s: %s\n", w.c_str(), value.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Command and DIR must both be there before argv[2] and argv + 3 are used; with argc 3 the
    // word list is simply empty.
    if (argc < 3) return usage();
    const std::string command = argv[1], dir = argv[2];
    const std::vector<std::string> words(argv + 3, argv + argc);
    Args a;
    if (command == "make") {
        if (!parse(words, true, a)) return usage();
        // Checked after parsing, so --socket and --dropfile can come in either order.
        if (a.board.socket && a.board.dropfile != "door32")
            return usage("--socket needs --dropfile door32");
        if (!hostsim::make_board(dir, a.board)) return 1;
        if (a.board.dropfile.empty()) return 0;
        // The drop files are made from the board as read back from disk, so make_board has to have
        // finished first.
        const std::optional<hostsim::BoardPaths> board = hostsim::read_board(dir);
        const std::optional<zorvane::UserRecord> user =
            board ? hostsim::read_user(*board, a.board.user) : std::nullopt;
        // A user implies a board, because the line above yields no user without one; that is why
        // board->dir can be used after testing user alone.
        return user && hostsim::write_drop_board(board->dir, a.board, *user, a.board.user) ? 0 : 1;
    }
    if (command == "run") {
        if (!parse(words, false, a)) return usage();
        // run_door takes a set run.user as a request for a new logon. Left empty, a valid caller
        // already in PCBOARD.SYS is kept.
        if (a.user_given) a.run.user = a.board.user;
        a.run.logon = a.board;
        return hostsim::run_door(dir, a.run);
    }
    if (command == "show") {
        if (!parse(words, false, a)) return usage();
        // Record numbers start at 1, so 0 can mean no choice: show_board then takes the caller in
        // PCBOARD.SYS, or record 1 when nobody is logged on.
        return hostsim::show_board(dir, a.user_given ? a.board.user : 0);
    }
    return usage("unknown command");
}
