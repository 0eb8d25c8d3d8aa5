// Telnet and UTF-8 on the caller's wire: recorded client bytes (split across reads) in, keys
// and answers out; code page 437 out as UTF-8 with characters cut by a full line.
#include "zorvane/comm/wire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "support/door_state.h"
#include "support/fake_device.h"

namespace {

using namespace zorvane;

constexpr char IAC = '\xff', DONT = '\xfe', DO = '\xfd', WONT = '\xfc', WILL = '\xfb', SB = '\xfa',
               SE = '\xf0';
constexpr char ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31;

std::string s(std::initializer_list<char> bytes) { return std::string(bytes); }

struct Fed {
    std::string keys, replies;
};

Fed feed(TelnetFilter& t, const std::vector<std::string>& chunks) {
    Fed f;
    for (const std::string& c : chunks)
        t.feed(reinterpret_cast<const std::uint8_t*>(c.data()), c.size(), f.keys, f.replies);
    return f;
}

TEST(Telnet, ClientBytesNeverReachTheDoorAsKeys) {
    // clang-format off
    struct Case {
        const char* what;
        std::vector<std::string> chunks;
        std::string keys, replies;
    } cases[] = {
        {"plain keys", {"ab"}, "ab", ""},
        {"a doubled 255 is one key", {s({'x', IAC}), s({IAC, 'y'})}, "x\xffy", ""},
        {"answers to the opening are not answered again",
         {s({IAC, DO, ECHO, IAC, DO, SGA, IAC, WILL, NAWS})}, "", ""},
        {"what the door does not do is refused",
         {s({IAC, DO, TTYPE, IAC, WILL, TTYPE, 'k'})}, "k", s({IAC, WONT, TTYPE, IAC, DONT, TTYPE})},
        {"the caller turns echo off", {s({IAC, DONT, ECHO})}, "", s({IAC, WONT, ECHO})},
        {"binary both ways on request", {s({IAC, DO, 0, IAC, WILL, 0})}, "", s({IAC, WILL, 0, IAC, DO, 0})},
        {"a command split in every place", {s({IAC}), s({DO}), s({TTYPE}), "z"}, "z", s({IAC, WONT, TTYPE})},
        {"NOP, AYT and GA are nothing", {s({'a', IAC, '\xf1', IAC, '\xf6', IAC, '\xf9', 'b'})}, "ab", ""},
        {"an unknown sub-negotiation is skipped", {s({IAC, SB, TTYPE, 0, 'x', 't', 'e', 'r', 'm', IAC, SE, 'q'})}, "q", ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        TelnetFilter t;
        t.opening();
        const Fed f = feed(t, c.chunks);
        EXPECT_EQ(f.keys, c.keys) << c.what;
        EXPECT_EQ(f.replies, c.replies) << c.what;
    }
}

TEST(Telnet, OpeningAndWindowSize) {
    TelnetFilter t;
    EXPECT_EQ(t.opening(), s({IAC, WILL, ECHO, IAC, WILL, SGA, IAC, DO, NAWS}));
    // 255 columns, with the IAC doubled inside the sub-negotiation, split across reads.
    const Fed f = feed(t, {s({IAC, SB, NAWS, 0}), s({IAC, IAC, 0, 30, IAC}), s({SE, 'k'})});
    EXPECT_EQ(f.keys, "k");
    EXPECT_EQ(t.columns(), 255);
    EXPECT_EQ(t.rows(), 30);
    std::string out;
    TelnetFilter::escape(0xFF, out);
    TelnetFilter::escape('A', out);
    // clang-format off
    EXPECT_EQ(out, "\xff\xff" "A");
    // clang-format on
}

std::string decode(const std::vector<std::string>& chunks) {
    Utf8Decoder d;
    std::string out;
    for (const std::string& c : chunks)
        d.feed(reinterpret_cast<const std::uint8_t*>(c.data()), c.size(), out);
    return out;
}

TEST(WireCharset, Utf8KeysBecomeCodePage437) {
    // clang-format off
    struct Case {
        std::vector<std::string> chunks;
        std::string cp437;
    } cases[] = {
        {{"\xc3\xa9"}, "\x82"},                  // é
        {{"\xe2\x95", "\x94"}, "\xc9"},          // ╔ split across reads
        {{"\xe2\x82\xac"}, "?"},                 // € is not in code page 437
        {{"\x1b[A"}, "\x1b[A"},                  // escape sequences untouched
        {{"\x82"}, "\x82"},                      // not UTF-8 at all: taken as it is
        {{"\xc3" "A"}, "\xc3" "A"},              // a character cut short
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(decode(c.chunks), c.cp437);
}

// Bytes 1..31 that are pictures on a PC go to a UTF-8 caller as their glyphs; those that act
// on a terminal pass as they are.
TEST(WireCharset, CodePage437GoesOutAsItsGlyphs) {
    // clang-format off
    const struct { std::uint8_t byte; const char* utf8; } cases[] = {
        {0xC9, "\u2554"}, {'A', "A"},
        {0x10, "\u25BA"}, {0x11, "\u25C4"}, {0x1E, "\u25B2"}, {0x1F, "\u25BC"},
        {0x01, "\u263A"}, {0x0B, "\u2642"}, {0x18, "\u2191"}, {0x1A, "\u2192"},
        {0x00, ""}, {0x07, "\a"}, {0x08, "\b"}, {0x09, "\t"}, {0x0A, "\n"}, {0x0C, "\f"},
        {0x0D, "\r"}, {0x1B, "\x1b"},
    };
    // clang-format on
    for (const auto& c : cases) {
        char out[4];
        const int n = cp437_to_utf8(c.byte, out);
        const std::string want = c.byte == 0 ? std::string(1, '\0') : std::string(c.utf8);
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(n)), want) << int(c.byte);
    }
}

class WireTest : public ::testing::Test {
protected:
    testing_support::FakeDevice dev;
    void SetUp() override {
        testing_support::reset_door_state();
        dev.attached = true;
    }
    int write(std::string_view text) {
        return wire_write(reinterpret_cast<const std::uint8_t*>(text.data()),
                          static_cast<int>(text.size()));
    }
};

// The line takes part of a character: what was taken is never sent twice, and the rest goes
// first when the same character is offered again.
TEST_F(WireTest, AUtf8CharacterCutByAFullLineIsFinishedNextTime) {
    wire.utf8 = true;
    dev.line_room = 4;
    // clang-format off
    EXPECT_EQ(write("\xc9\xcd" "A"), 1);
    // clang-format on
    dev.line_room = 100;
    // clang-format off
    EXPECT_EQ(write("\xcd" "A"), 2);
    EXPECT_EQ(dev.line_out, "\xe2\x95\x94\xe2\x95\x90" "A");
    // clang-format on
}

TEST_F(WireTest, TelnetDoublesA255AndPassesPlainBytes) {
    wire.telnet = true;
    // clang-format off
    EXPECT_EQ(write("a\xff" "b"), 3);
    EXPECT_EQ(dev.line_out, "a\xff\xff" "b");
    // clang-format on
    dev.line_out.clear();
    dev.caller_types(s({'k', IAC, DO, TTYPE, '\r', '\0'}));
    std::uint8_t buf[16];
    const int n = wire_read(buf, sizeof buf);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n)), "k\r");
    EXPECT_EQ(dev.line_out, s({IAC, WONT, TTYPE}));
}

// Enter as a host that filtered the line passes it on (CR LF, CR NUL, also split across
// reads) is one CR on every line: plain, telnet, UTF-8, both. A lone LF stays a key.
TEST_F(WireTest, EnterIsOneCrHoweverTheTerminalSendsIt) {
    // clang-format off
    struct Case {
        const char* what;
        std::vector<std::string> reads;
        std::string keys;
    } cases[] = {
        {"CR LF", {"1\r\n2"}, "1\r2"},
        {"CR NUL", {std::string("1\r\0" "2", 4)}, "1\r2"},
        {"CR, then LF in the next read", {"1\r", "\n2"}, "1\r2"},
        {"CR, then NUL in the next read", {"\r", std::string("\0", 1)}, "\r"},
        {"two Enters", {"\r\n\r\n"}, "\r\r"},
        {"CR CR LF", {"\r\r\n"}, "\r\r"},
        {"a lone LF", {"a\nb"}, "a\nb"},
        {"LF CR", {"\n\r"}, "\n\r"},
        {"a LF after a key after CR", {"\rx\n"}, "\rx\n"},
    };
    // clang-format on
    for (const bool telnet : {false, true}) {
        for (const bool utf8 : {false, true}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.what) + (telnet ? ", telnet" : "") +
                             (utf8 ? ", utf-8" : ""));
                wire = WireState{};
                wire.telnet = telnet;
                wire.utf8 = utf8;
                std::string keys;
                for (const std::string& r : c.reads) {
                    dev.caller_types(r);
                    std::uint8_t buf[64];
                    const int n = wire_read(buf, sizeof buf);
                    if (n > 0)
                        keys.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
                }
                EXPECT_EQ(keys, c.keys);
            }
        }
    }
}

// The bytes of a character cut short come back with the byte that cut it: one read may decode
// to more than it read, and what does not fit the caller's buffer comes with the next read.
TEST_F(WireTest, AUtf8CharacterCutShortNeverOverfillsTheReadBuffer) {
    wire.utf8 = true;
    std::uint8_t buf[8];
    std::fill(std::begin(buf), std::end(buf), 'x');
    dev.caller_types("\xe2\x95");
    EXPECT_EQ(wire_read(buf, 4), 0);
    dev.caller_types("abcd");
    ASSERT_EQ(wire_read(buf, 4), 4);
    // clang-format off
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 8), "\xe2\x95" "abxxxx");
    // clang-format on
    ASSERT_EQ(wire_read(buf, 4), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 2), "cd");
    EXPECT_EQ(wire_read(buf, 4), 0);
}

// --- output a block at a time, against the byte-at-a-time path ---------------------------------

// The wire's bytes of `text` as the byte-at-a-time functions give them.
std::string one_by_one(std::string_view text, bool utf8, bool telnet) {
    std::string out;
    for (char c : text) {
        char bytes[4];
        const auto b = static_cast<std::uint8_t>(c);
        const int k = utf8 ? cp437_to_utf8(b, bytes) : (bytes[0] = c, 1);
        for (int j = 0; j < k; ++j) {
            if (telnet)
                TelnetFilter::escape(static_cast<std::uint8_t>(bytes[j]), out);
            else
                out += bytes[j];
        }
    }
    return out;
}

// Every code page 437 byte, behind every count of ASCII bytes that moves it across the
// encoder's eight-byte steps, and runs of 255 and of high bytes that end at a block's edge.
std::vector<std::string> edge_texts() {
    std::string every;
    for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
    std::vector<std::string> texts;
    for (std::size_t lead = 0; lead <= 17; ++lead) {
        texts.push_back(std::string(lead, 'a') + every);
        texts.push_back(std::string(lead, 'a') + "\xff\xff" + std::string(lead, '\xdb'));
        texts.push_back(std::string(16 - lead % 16, 'z') + std::string(lead, '\xc9'));
    }
    return texts;
}

TEST(WireBlocks, EncodeEveryByteAsTheByteAtATimePathDoes) {
    for (const std::string& text : edge_texts()) {
        const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
        std::string out(3 * text.size() + 1, '\0');
        out.resize(cp437_to_utf8_block(in, text.size(), out.data()));
        EXPECT_EQ(out, one_by_one(text, true, false)) << text.size();
        EXPECT_EQ(out.find('\xff'), std::string::npos);  // telnet has nothing to double
        out.assign(2 * text.size(), '\0');
        out.resize(TelnetFilter::escape_block(in, text.size(), out.data()));
        EXPECT_EQ(out, one_by_one(text, false, true)) << text.size();
    }
}

// A display with 255s and box drawing through a line that takes a few bytes at a time, fed as
// the transmit queue feeds it: the caller gets the same bytes as from the byte-at-a-time path,
// every character once, whatever the line cut.
TEST_F(WireTest, ADisplayCutAnywhereByTheLineArrivesAsTheByteAtATimePathSendsIt) {
    std::string display;
    for (const std::string& t : edge_texts()) display += t + "\r\n";
    struct Case {
        bool telnet, utf8;
    } cases[] = {{true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        for (int room : {1, 2, 3, 5, 7, 64, 4093}) {
            SCOPED_TRACE(testing::Message() << c.telnet << c.utf8 << " room " << room);
            dev.line_out.clear();
            wire.telnet = c.telnet;
            wire.utf8 = c.utf8;
            wire.partial_sent = 0;
            std::size_t at = 0;
            for (int rounds = 0; at < display.size() && rounds < 1 << 20; ++rounds) {
                dev.line_room = room;
                const int n = write(std::string_view(display).substr(at));
                ASSERT_GE(n, 0);
                at += static_cast<std::size_t>(n);
            }
            EXPECT_EQ(at, display.size());
            EXPECT_EQ(wire.partial_sent, 0);
            EXPECT_TRUE(dev.line_out == one_by_one(display, c.utf8, c.telnet));
        }
    }
}

}  // namespace
