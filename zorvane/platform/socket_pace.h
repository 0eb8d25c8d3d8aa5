// What a socket holds for the caller, kept to a fraction of a second at the caller's rate.
// The kernel's send buffer of a socket grows to megabytes: at a slow caller's rate that is
// many seconds of a display that the caller's Ctrl-S or Ctrl-K can no longer stop. The pace
// measures how fast the socket drains while the door waits on it (the caller's rate), and bounds
// what the kernel may hold to a quarter second of it: a Unix socket by its send buffer, TCP by
// its not-yet-sent low-water mark (its own buffer keeps growing for what is in flight).
#pragma once

#include <cstdint>

namespace zorvane::platform {

class SocketPace {
public:
    // The socket the door writes to; a descriptor that is no stream socket is not paced.
    void start(int fd);
    // Gives the socket back with the setting it came with (a host may go on using it).
    void stop();
    // Before a write: what the socket drained since the last one, and the bound that follows.
    // Returns how many bytes the write may offer (a TCP socket's send call does not keep to
    // its low-water mark, only its wake-up does).
    int before_send(std::int64_t now_us);
    // The kernel took `n` of `offered` bytes.
    void sent(int n, int offered) {
        sent_total_ += n;
        refused_ = n < offered;
    }
    // Bytes the kernel may hold for the caller now (0: not paced).
    int limit() const { return fd_ >= 0 ? limit_ : 0; }

    static constexpr std::int64_t hold_us = 250'000;  // what the kernel may hold, in time
    static constexpr int first_limit = 32 << 10;      // until the rate is known
    static constexpr int least_limit = 4 << 10;
    static constexpr int most_limit = 4 << 20;

private:
    // Bytes drained while the door waited for room (the wait ends as soon as there is room):
    // the caller's rate.
    struct Stretch {
        std::int64_t bytes = 0, us = 0;
        void add(std::int64_t b, std::int64_t t) { bytes += b, us += t; }
        bool long_enough(bool tcp) const;
        int limit() const;  // what the kernel may hold at this rate
    };
    std::int64_t queued() const;
    void move_to(int limit);
    void apply(int limit);

    int fd_ = -1;
    bool tcp_ = false;
    int original_ = -1;  // the setting the pace moves, as the socket came
    int limit_ = 0;
    std::int64_t sent_total_ = 0;
    bool refused_ = false;  // the last write was refused in part: the door waits for room
    // The last look: when, and what had drained by then.
    std::int64_t looked_us_ = -1;
    std::int64_t drained_ = 0;
    Stretch busy_;
};

}  // namespace zorvane::platform
