// Telnet as the door needs it. Options are answered by the rule that keeps two ends from
// looping: a request that matches the state in force is not answered; one that changes it is
// answered once; what the door does not support is refused.
#include "zorvane/comm/telnet.h"

#include <cstring>

namespace zorvane {

namespace {

// Sorts the caller's bytes into keys and telnet answers, one byte at a time. feed walks a small
// state machine whose state outlives the call, so a command may be split between two reads at any
// point. It passes a finished request to command and a finished sub-negotiation to
// sub_negotiation_done. opening and command share the two option tables, so opening has to run
// before the caller's first bytes are fed: otherwise the answers to its offers would count as new
// requests.
constexpr std::uint8_t iac = 255, dont = 254, do_ = 253, wont = 252, will = 251, sb = 250, se = 240;
constexpr std::uint8_t opt_binary = 0, opt_echo = 1, opt_sga = 3, opt_naws = 31;

bool door_may(std::uint8_t opt) { return opt == opt_echo || opt == opt_sga || opt == opt_binary; }
bool caller_may(std::uint8_t opt) { return opt == opt_naws || opt == opt_sga || opt == opt_binary; }

void say(std::string& out, std::uint8_t verb, std::uint8_t opt) {
    out += static_cast<char>(iac);
    out += static_cast<char>(verb);
    out += static_cast<char>(opt);
}

}  // namespace

std::string TelnetFilter::opening() {
    std::string out;
    // Marked in force before the caller has agreed: a DO ECHO that comes back then matches and
    // gets no reply, while a DONT ECHO clears the entry and is answered WONT.
    ours_[opt_echo] = ours_[opt_sga] = theirs_[opt_naws] = true;
    say(out, will, opt_echo);
    say(out, will, opt_sga);
    say(out, do_, opt_naws);
    return out;
}

void TelnetFilter::escape(std::uint8_t b, std::string& out) {
    out += static_cast<char>(b);
    if (b == iac) out += static_cast<char>(iac);
}

// A 255 in a block is rare: the runs between them are found by memchr and copied whole.
std::size_t TelnetFilter::escape_block(const std::uint8_t* in, std::size_t n, char* out) {
    char* o = out;
    const std::uint8_t* const end = in + n;
    while (in < end) {
        const auto* at = static_cast<const std::uint8_t*>(std::memchr(in, iac, end - in));
        // The run takes in the 255 itself, and the second one is added after the copy: 65 255 66
        // goes out as 65 255 255 66.
        const std::uint8_t* const run_end = at ? at + 1 : end;
        std::memcpy(o, in, run_end - in);
        o += run_end - in;
        if (at) *o++ = static_cast<char>(iac);
        in = run_end;
    }
    return static_cast<std::size_t>(o - out);
}

void TelnetFilter::data_byte(std::uint8_t b, std::string& keys) { keys += static_cast<char>(b); }

void TelnetFilter::command(std::uint8_t verb, std::uint8_t opt, std::string& replies) {
    switch (verb) {
        case do_:
            // A refusal is not recorded, so each repeat of the request is refused again.
            if (!door_may(opt)) {
                say(replies, wont, opt);
            } else if (!ours_[opt]) {
                ours_[opt] = true;
                say(replies, will, opt);
            }
            break;
        case dont:
            if (ours_[opt]) {
                ours_[opt] = false;
                say(replies, wont, opt);
            }
            break;
        case will:
            if (!caller_may(opt)) {
                say(replies, dont, opt);
            } else if (!theirs_[opt]) {
                theirs_[opt] = true;
                say(replies, do_, opt);
            }
            break;
        case wont:
            if (theirs_[opt]) {
                theirs_[opt] = false;
                say(replies, dont, opt);
            }
            break;
    }
}

void TelnetFilter::sub_negotiation_done() {
    // The option byte, then width and height, high byte first: 31 0 80 0 24 gives 80 columns and
    // 24 rows. Any other length leaves the last size standing.
    if (sub_.size() == 5 && static_cast<std::uint8_t>(sub_[0]) == opt_naws) {
        auto at = [this](std::size_t i) { return static_cast<std::uint8_t>(sub_[i]); };
        columns_ = at(1) << 8 | at(2);
        rows_ = at(3) << 8 | at(4);
    }
    sub_.clear();
}

void TelnetFilter::feed(const std::uint8_t* in, std::size_t n, std::string& keys,
                        std::string& replies) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = in[i];
        switch (state_) {
            case State::data:
                if (b == iac)
                    state_ = State::iac;
                else
                    data_byte(b, keys);
                break;
            case State::iac:
                // Tested before the range below, which 255 would also satisfy; a doubled 255 is
                // one key.
                if (b == iac) {
                    data_byte(b, keys);
                    state_ = State::data;
                } else if (b >= will) {
                    verb_ = b;
                    state_ = State::option;
                } else if (b == sb) {
                    sub_.clear();
                    state_ = State::sub;
                } else {
                    state_ = State::data;  // NOP, GA, AYT, ...: nothing for the door
                }
                break;
            case State::option:
                command(verb_, b, replies);
                state_ = State::data;
                break;
            case State::sub:
                // Bytes past 64 are dropped but still scanned for the closing IAC SE, so an
                // overlong sub-negotiation neither grows the buffer nor spills into the keys.
                if (b == iac)
                    state_ = State::sub_iac;
                else if (sub_.size() < 64)
                    sub_ += static_cast<char>(b);
                break;
            case State::sub_iac:
                if (b == se) {
                    sub_negotiation_done();
                    state_ = State::data;
                } else {
                    // A doubled 255 is one data byte here too; after any other byte the
                    // sub-negotiation goes on without it.
                    if (b == iac && sub_.size() < 64) sub_ += static_cast<char>(b);
                    state_ = State::sub;
                }
                break;
        }
    }
}

}  // namespace zorvane
