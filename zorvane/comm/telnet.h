// Telnet on a socket the door owns: the caller's IAC commands, option negotiation and
// sub-negotiation are taken out of the byte stream and answered; a 255 sent to the caller is
// doubled. Enter as CR NUL or CR LF is the wire's rule on every line (wire.h). A pure byte
// filter: no I/O of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zorvane {

class TelnetFilter {
public:
    // What the door offers when the call starts: WILL ECHO, WILL SUPPRESS-GO-AHEAD, DO NAWS.
    std::string opening();
    // Takes bytes from the caller: keys are appended to `keys`, answers to `replies`.
    void feed(const std::uint8_t* in, std::size_t n, std::string& keys, std::string& replies);
    // The caller's window size from NAWS (0 until one came).
    int rows() const { return rows_; }
    int columns() const { return columns_; }
    // A byte for the caller as the wire carries it (255 doubled).
    static void escape(std::uint8_t b, std::string& out);
    // `n` bytes as escape gives them one by one; `out` holds 2 * n. Returns how many were
    // stored.
    static std::size_t escape_block(const std::uint8_t* in, std::size_t n, char* out);

private:
    enum class State { data, iac, option, sub, sub_iac };
    void command(std::uint8_t verb, std::uint8_t option, std::string& replies);
    void sub_negotiation_done();
    void data_byte(std::uint8_t b, std::string& keys);

    State state_ = State::data;
    std::uint8_t verb_ = 0;
    bool ours_[256] = {};    // options in force on the door's side
    bool theirs_[256] = {};  // options in force (or asked for) on the caller's side
    std::string sub_;
    int rows_ = 0, columns_ = 0;
};

}  // namespace zorvane
