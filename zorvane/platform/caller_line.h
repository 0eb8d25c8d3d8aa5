// The caller's line on Linux: what COMDEV names for a port, in raw non-blocking mode.
//
//   COMDEV unset  /dev/ttyS<N-1> for port N
//   a path        that terminal device (a serial port, a USB adapter, a pty)
//   "stdio"       standard input (read) and standard output (write)
//   "fd:N"        the inherited descriptor N, typically a connected TCP socket
//   "tcp:HOST:PORT"  a TCP connection the door makes to a host that listens for it
//   "unix:PATH"   a connection to a host listening on a Unix socket
//
// On a serial tty the carrier is DCD; on a pipe, pty or socket the carrier is lost, for good,
// once the peer has gone (end of file, EIO, EPIPE, POLLHUP or POLLERR).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zorvane/platform/socket_pace.h"
#include "zorvane/platform/terminal.h"

namespace zorvane::platform {

// The line as the door chose it from a drop file, else COMDEV.
std::string line_name();

class CallerLine {
public:
    bool open(int port_number, const std::string& comdev);
    // The system's reason (errno) why the last open failed, 0 when none is known.
    int open_errno() const { return open_errno_; }
    void close();  // restores the modes; safe twice
    bool is_open() const { return read_fd_ >= 0; }

    int read(std::uint8_t* buf, int max);
    // Takes the bytes into the output buffer (sent in large writes); returns how many it took
    // (0 when the buffer is full and the line takes nothing now) or -1 when the peer has gone.
    int write(const std::uint8_t* buf, int count);
    // Sends what the buffer holds, as far as the line takes it now. True when it is empty.
    bool flush();
    bool output_pending() const { return pending_ > 0 && !lost_; }
    // The last write found the line full (it took less than offered): another attempt before
    // the line reports room again would only be refused.
    bool known_full() const { return full_ && output_pending(); }
    // A wait saw the line ready for more: what is gathered goes with the next write, in one
    // piece with it, or before the next wait.
    void room_seen() { full_ = false; }
    // Output was thrown away (Ctrl-K): what is gathered here and not yet sent goes with it.
    void discard_output() { pending_ = head_ = 0; }
    // DCD on a serial tty, true elsewhere. A gone peer is seen by the device's look (POLLHUP,
    // POLLERR) or a failed read or write, which mark the line lost.
    bool modem_carrier() const;
    bool cts();
    void set_dtr(bool raised);
    bool is_serial_tty() const { return serial_; }
    bool is_socket() const { return socket_ && write_socket_; }
    // Rows of the terminal at the read side (a pty at the caller's size), 0 when unknown.
    int rows() const;

    // The devices of the line, for the console's check.
    std::vector<dev_t> terminal_devices() const;
    // The descriptors of the line while it is open (gone or not).
    std::vector<int> descriptors() const;

    // For the wait: descriptors to poll (-1 when the line is closed or gone).
    int read_fd() const { return lost_ ? -1 : read_fd_; }
    int write_fd() const { return lost_ ? -1 : write_fd_; }
    void mark_lost() { lost_ = true; }
    bool lost() const { return lost_; }

private:
    bool open_descriptors(int port_number, const std::string& comdev);
    void classify();
    bool modem_bits(int* bits) const;
    int send_now(const std::uint8_t* buf, int count);
    // Two pieces in one system call; the bytes of both that the line took.
    int send_now(const std::uint8_t* first, int first_count, const std::uint8_t* second,
                 int second_count);
    void flush_at_close();

    int read_fd_ = -1;
    int write_fd_ = -1;
    bool owns_fd_ = false;  // opened here by path (closed at the end)
    bool tty_ = false;
    bool serial_ = false;
    bool socket_ = false;        // the read side is a socket (DTR down shuts it down)
    bool write_socket_ = false;  // written with send(MSG_NOSIGNAL)
    bool lost_ = false;
    int open_errno_ = 0;
    SavedMode read_mode_, write_mode_;
    struct stat read_stat_ {
    }, write_stat_{};  // what the descriptors were found to be
    bool read_stat_known_ = false, write_stat_known_ = false;
    // Output is gathered here and written in large pieces: when the buffer fills, and before
    // the door blocks in a wait, so a caller never waits on a byte the door has produced. A
    // socket gathers as much as its pace lets the kernel hold, within the large buffer.
    static constexpr int small_buffer = 8192;
    static constexpr int large_buffer = 64 << 10;
    int gather_limit() const;
    std::uint8_t* gather_end(int n);  // room for n more after what is gathered
    void consumed(int n);             // the line took n of what is gathered
    std::unique_ptr<std::uint8_t[]> buffer_;
    int capacity_ = 0;
    int head_ = 0;  // where what is gathered begins
    int pending_ = 0;
    bool full_ = false;
    SocketPace pace_;  // a socket holds a fraction of a second at the caller's rate
};

}  // namespace zorvane::platform
