// The console's key decoder: terminal key sequences, typed UTF-8 and lone Escapes turned into
// the PC's keys, with sequences split across reads.
#include "zorvane/platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zorvane/platform/terminfo.h"

namespace {

using namespace zorvane::platform;

// Feeds the byte sequences of real terminals to the key decoder and compares the result with PC
// key codes, where an extended key is a zero byte followed by its scan code. Bytes go in through
// `feed` with a time and come out through `take` with a time, so waiting is simulated by passing
// later numbers and no test sleeps. What could still grow into a longer sequence is held back
// until the wait is over. The first tests use the decoder's default or built-in table, the last
// one a table made from each terminal's terminfo entry.
std::string ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

// Everything the decoder gives for the bytes, fed in the given pieces, after the wait is over.
std::string keys_of(const std::vector<std::string>& reads) {
    KeyDecoder d;
    std::string out;
    // Time is only a counter here, starting at 0 and moved by hand.
    std::int64_t now = 0;
    std::uint8_t buf[64];
    for (const std::string& r : reads) {
        d.feed(reinterpret_cast<const std::uint8_t*>(r.data()), r.size(), now);
        // Keys are taken after each piece, so a sequence that was decided too early would already
        // appear wrongly in the output.
        int n = d.take(buf, sizeof buf, now);
        out.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
        now += 10;  // the next piece comes well within the Escape's wait
    }
    // The last take happens a full wait after the final piece, which settles anything still
    // pending: a lone Escape comes out as itself, and a high byte such as 0xE9 as an Alt-key.
    int n = d.take(buf, sizeof buf, now + KeyDecoder::escape_wait_ms);
    out.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
    return out;
}

TEST(KeyDecoder, TerminalSequencesBecomeThePcKeys) {
    // Scan codes run in sequence: F1 is 0x3B and F10 is 0x44, Shift-F1 is 0x54 and Shift-F10 is
    // 0x5D. In the sequences a 2 after the semicolon means Shift and a 5 means Ctrl. The Alt-B
    // literal is split because a "b" straight after "\x1b" would be read as another hex digit.
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        std::string keys;
    } cases[] = {
        {"plain text", {"ab1\r"}, "ab1\r"},
        {"F1 xterm", {"\x1bOP"}, ext(0x3B)},
        {"F1 vt220", {"\x1b[11~"}, ext(0x3B)},
        {"F1 linux console", {"\x1b[[A"}, ext(0x3B)},
        {"F1 linux console split after ESC [ [", {"\x1b[[", "A"}, ext(0x3B)},
        {"F5", {"\x1b[15~"}, ext(0x3F)},
        {"F8", {"\x1b[19~"}, ext(0x42)},
        {"F10", {"\x1b[21~"}, ext(0x44)},
        {"Shift-F1", {"\x1b[1;2P"}, ext(0x54)},
        {"Shift-F3", {"\x1b[1;2R"}, ext(0x56)},
        {"Shift-F10", {"\x1b[21;2~"}, ext(0x5D)},
        {"Ctrl-F1", {"\x1b[1;5P"}, ext(0x5E)},
        {"arrows", {"\x1b[A\x1b[B\x1bOD\x1b[C"}, ext(0x48) + ext(0x50) + ext(0x4B) + ext(0x4D)},
        {"Home End", {"\x1b[H\x1b[1~\x1bOF\x1b[4~"}, ext(0x47) + ext(0x47) + ext(0x4F) + ext(0x4F)},
        {"PgUp PgDn Ins Del",
         {"\x1b[5~\x1b[6~\x1b[2~\x1b[3~"},
         ext(0x49) + ext(0x51) + ext(0x52) + ext(0x53)},
        {"Alt-letters by Escape",
         {"\x1bi\x1bP\x1bx\x1b"
          "b\x1bN\x1bm"},
         ext(0x17) + ext(0x19) + ext(0x2D) + ext(0x30) + ext(0x31) + ext(0x32)},
        {"Alt by meta", {"\xe6\xf8"}, ext(0x21) + ext(0x2D)},
        {"Alt by meta, alone", {"\xe9"}, ext(0x17)},
        {"unknown sequence dropped", {"a\x1b[1;5Hb\x1b[200~c"}, "abc"},
        {"unknown ESC O sequences dropped whole", {"a\x1bO1;7Pb\x1bO7Qc\x1bOxd"}, "abcd"},
        {"Shift-F1 after ESC O", {"\x1bO2P\x1bO1;2S"}, ext(0x54) + ext(0x57)},
        {"split across reads", {"\x1b", "[", "1", "9~x"}, ext(0x42) + "x"},
        {"lone Escape", {"\x1b"}, "\x1b"},
        {"Escape then a key", {"\x1b\x1b[A"}, "\x1b" + ext(0x48)},
        {"Ctrl-@ is not a bare zero", {std::string("\0;", 2)}, ext(0x03) + ";"},
        {"box drawing", {"\xe2\x94\x80\xe2\x95\x94\xe2\x96\x91"}, "\xc4\xc9\xb0"},
        {"accented letters", {"\xc3\xa9\xc3\xbc\xc3\x87\xc3\xb1"}, "\x82\x81\x80\xa4"},
        {"UTF-8 split across reads", {"\xe2\x94", "\x82"}, "\xb3"},
        {"no such glyph", {"x\xe2\x82\xacy"}, "xy"},
    };
    // `keys_of` makes a new decoder for each case, so bytes left pending by one can't leak into
    // the next.
    for (const Case& c : cases) EXPECT_EQ(keys_of(c.reads), c.keys) << c.name;
}

TEST(KeyDecoder, AnswersCompleteNotMineOrPartial) {
    const KeyTable t = builtin_key_table();
    // The last argument says whether the wait is over. This sequence is complete without it, and
    // its length of 3 tells how many bytes to consume.
    KeyDecision d = decode_key(t, "\x1b[A", false);
    EXPECT_EQ(d.match, KeyMatch::complete);
    EXPECT_EQ(d.length, 3u);
    EXPECT_EQ(decode_key(t, "q", false).match, KeyMatch::not_mine);
    // Each of these can still grow into a known key or character, so the answer is to wait. The
    // message prints from the second byte on, which keeps a raw Escape off the screen.
    for (const char* prefix : {"\x1b", "\x1b[", "\x1b[1", "\x1b[1;", "\x1bO", "\xe2\x94"})
        EXPECT_EQ(decode_key(t, prefix, false).match, KeyMatch::partial) << prefix + 1;
    // Once the wait is over, partial is no longer an allowed answer; otherwise the bytes would
    // stay in the buffer for good.
    for (const char* prefix : {"\x1b", "\x1b[", "\x1b[1;", "\xe2\x94"})  // a timed-out wait decides
        EXPECT_NE(decode_key(t, prefix, true).match, KeyMatch::partial) << prefix + 1;
}

// A lone Escape is held until no further byte has come for the wait; the device blocks until
// then (ready_at), it never has to poll for it.
TEST(KeyDecoder, ALoneEscapeResolvesAfterItsWait) {
    KeyDecoder d;
    std::uint8_t buf[8];
    const std::uint8_t esc = 27;
    d.feed(&esc, 1, 1000);
    // Nothing is given at the moment of arrival, since the Escape may be the start of a cursor
    // key.
    EXPECT_EQ(d.take(buf, sizeof buf, 1000), 0);
    EXPECT_EQ(d.ready_at(), 1000 + KeyDecoder::escape_wait_ms);
    // One millisecond before the end it is still held, and exactly at the end it is released, so
    // the limit itself belongs to the finished wait.
    EXPECT_EQ(d.take(buf, sizeof buf, 1000 + KeyDecoder::escape_wait_ms - 1), 0);
    ASSERT_EQ(d.take(buf, sizeof buf, 1000 + KeyDecoder::escape_wait_ms), 1);
    EXPECT_EQ(buf[0], 27);
    // With nothing left to decode there is no time to wake up for, and -1 says so.
    EXPECT_EQ(d.ready_at(), -1);

    const std::string up = "\x1b[A\x1b[B";  // complete keys are ready at once
    d.feed(reinterpret_cast<const std::uint8_t*>(up.data()), up.size(), 2000);
    EXPECT_EQ(d.ready_at(), 2000);
    // There is room for three bytes and two keys of two bytes are ready. The second key would need
    // a fourth byte, so it is kept whole for the next call instead of being split.
    EXPECT_EQ(d.take(buf, 3, 2000), 2);  // an extended key's two bytes stay together
    EXPECT_EQ(d.take(buf, 3, 2000), 2);
}

// What each terminal really sends for the sysop's keys (its default settings; the cursor keys
// in both of their modes), decoded with the key table made from its installed terminfo entry.
struct TerminalKeys {
    // The terminfo name under which the entry is looked up, also used to label failures.
    const char* term;
    const char* f[10];        // F1..F10
    const char* shift_f[10];  // Shift-F1..F10
    // The first form is sent in normal cursor mode (ESC [) and the second in application mode (ESC
    // O). Both must decode whichever of them the terminfo entry lists.
    const char* up[2];
    const char* down[2];
    const char* home;
    const char* pg_up;
    const char* pg_dn;
};

// Shared by the xterm, tmux and screen entries. F1 to F4 end in a letter, while the later keys
// carry a number, which jumps from 15 to 17 between F5 and F6.
const char* const xterm_f[10] = {"\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",   "\x1b[15~",
                                 "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~"};
// Shift adds the parameter 2: ESC O P turns into ESC [ 1 ; 2 P, and 15~ turns into 15;2~.
const char* const xterm_shift_f[10] = {"\x1b[1;2P",  "\x1b[1;2Q",  "\x1b[1;2R",  "\x1b[1;2S",
                                       "\x1b[15;2~", "\x1b[17;2~", "\x1b[18;2~", "\x1b[19;2~",
                                       "\x1b[20;2~", "\x1b[21;2~"};
// DEC-style terminals: Shift-F1..F10 are their F11..F20.
const char* const dec_shift_f[10] = {"\x1b[23~", "\x1b[24~", "\x1b[25~", "\x1b[26~", "\x1b[28~",
                                     "\x1b[29~", "\x1b[31~", "\x1b[32~", "\x1b[33~", "\x1b[34~"};

// clang-format off
const TerminalKeys terminals[] = {
    {"xterm",
     {xterm_f[0], xterm_f[1], xterm_f[2], xterm_f[3], xterm_f[4], xterm_f[5], xterm_f[6],
      xterm_f[7], xterm_f[8], xterm_f[9]},
     {xterm_shift_f[0], xterm_shift_f[1], xterm_shift_f[2], xterm_shift_f[3], xterm_shift_f[4],
      xterm_shift_f[5], xterm_shift_f[6], xterm_shift_f[7], xterm_shift_f[8], xterm_shift_f[9]},
     {"\x1b[A", "\x1bOA"}, {"\x1b[B", "\x1bOB"}, "\x1b[H", "\x1b[5~", "\x1b[6~"},
    {"tmux",
     {xterm_f[0], xterm_f[1], xterm_f[2], xterm_f[3], xterm_f[4], xterm_f[5], xterm_f[6],
      xterm_f[7], xterm_f[8], xterm_f[9]},
     {xterm_shift_f[0], xterm_shift_f[1], xterm_shift_f[2], xterm_shift_f[3], xterm_shift_f[4],
      xterm_shift_f[5], xterm_shift_f[6], xterm_shift_f[7], xterm_shift_f[8], xterm_shift_f[9]},
     {"\x1b[A", "\x1bOA"}, {"\x1b[B", "\x1bOB"}, "\x1b[1~", "\x1b[5~", "\x1b[6~"},
    {"screen",
     {xterm_f[0], xterm_f[1], xterm_f[2], xterm_f[3], xterm_f[4], xterm_f[5], xterm_f[6],
      xterm_f[7], xterm_f[8], xterm_f[9]},
     {xterm_shift_f[0], xterm_shift_f[1], xterm_shift_f[2], xterm_shift_f[3], xterm_shift_f[4],
      xterm_shift_f[5], xterm_shift_f[6], xterm_shift_f[7], xterm_shift_f[8], xterm_shift_f[9]},
     {"\x1b[A", "\x1bOA"}, {"\x1b[B", "\x1bOB"}, "\x1b[1~", "\x1b[5~", "\x1b[6~"},
    {"linux",
     {"\x1b[[A", "\x1b[[B", "\x1b[[C", "\x1b[[D", "\x1b[[E", "\x1b[17~", "\x1b[18~",
      "\x1b[19~", "\x1b[20~", "\x1b[21~"},
     {dec_shift_f[0], dec_shift_f[1], dec_shift_f[2], dec_shift_f[3], dec_shift_f[4],
      dec_shift_f[5], dec_shift_f[6], dec_shift_f[7], dec_shift_f[8], dec_shift_f[9]},
     {"\x1b[A", "\x1bOA"}, {"\x1b[B", "\x1bOB"}, "\x1b[1~", "\x1b[5~", "\x1b[6~"},
    {"rxvt",
     {"\x1b[11~", "\x1b[12~", "\x1b[13~", "\x1b[14~", "\x1b[15~", "\x1b[17~", "\x1b[18~",
      "\x1b[19~", "\x1b[20~", "\x1b[21~"},
     {dec_shift_f[0], dec_shift_f[1], dec_shift_f[2], dec_shift_f[3], dec_shift_f[4],
      dec_shift_f[5], dec_shift_f[6], dec_shift_f[7], dec_shift_f[8], dec_shift_f[9]},
     {"\x1b[A", "\x1bOA"}, {"\x1b[B", "\x1bOB"}, "\x1b[7~", "\x1b[5~", "\x1b[6~"},
    {"putty",
     {"\x1b[11~", "\x1b[12~", "\x1b[13~", "\x1b[14~", "\x1b[15~", "\x1b[17~", "\x1b[18~",
      "\x1b[19~", "\x1b[20~", "\x1b[21~"},
     {dec_shift_f[0], dec_shift_f[1], dec_shift_f[2], dec_shift_f[3], dec_shift_f[4],
      dec_shift_f[5], dec_shift_f[6], dec_shift_f[7], dec_shift_f[8], dec_shift_f[9]},
     {"\x1b[A", "\x1bOA"}, {"\x1b[B", "\x1bOB"}, "\x1b[1~", "\x1b[5~", "\x1b[6~"},
};
// clang-format on

std::string decoded(const KeyTable& table, const std::string& bytes) {
    // The given table replaces the default one, so the result depends on the terminal being
    // tested.
    KeyDecoder d(table);
    std::uint8_t buf[64];
    d.feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), 0);
    // The single take is already a full wait after the feed, so an Alt-key sent as a high byte at
    // the very end is settled as well.
    int n = d.take(buf, sizeof buf, KeyDecoder::escape_wait_ms);
    return std::string(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
}

// Every sysop key on every terminal: the function keys, Shift-F1..F10 (the macros), the time
// keys, the status pages and the Alt-keys.
TEST(KeyDecoder, EverySysopKeyOnEachTerminal) {
    for (const TerminalKeys& t : terminals) {
        SCOPED_TRACE(t.term);
        KeyTable table;
        // The table is built while the terminal type is in force and copied out for use
        // afterwards. If the entry is not installed the ASSERT ends the whole test, so the
        // terminals after it are not tried.
        ASSERT_TRUE(with_terminal_type(t.term, [&] { table = terminal_key_table(); }))
            << "no terminfo entry for " << t.term << " (ncurses-base, ncurses-term)";
        for (int i = 0; i < 10; ++i) {
            // The scan codes follow the index: i = 9 gives 0x44 for F10 and, on the next line,
            // 0x5D for Shift-F10.
            EXPECT_EQ(decoded(table, t.f[i]), ext(0x3B + i)) << "F" << i + 1;
            EXPECT_EQ(decoded(table, t.shift_f[i]), ext(0x54 + i)) << "Shift-F" << i + 1;
        }
        for (const char* up : t.up) EXPECT_EQ(decoded(table, up), ext(0x48)) << "Up";
        for (const char* down : t.down) EXPECT_EQ(decoded(table, down), ext(0x50)) << "Down";
        EXPECT_EQ(decoded(table, t.home), ext(0x47)) << "Home";
        EXPECT_EQ(decoded(table, t.pg_up), ext(0x49)) << "PgUp";
        EXPECT_EQ(decoded(table, t.pg_dn), ext(0x51)) << "PgDn";
        // Alt-I, Alt-P, Alt-F, Alt-X, Alt-B, Alt-N, Alt-M, by Escape and by meta
        // clang-format off
        EXPECT_EQ(decoded(table, "\x1bi\x1bp\x1b" "f\x1bx\x1b" "b\x1bn\x1bm"),
                  ext(0x17) + ext(0x19) + ext(0x21) + ext(0x2D) + ext(0x30) + ext(0x31) +
                      ext(0x32));
        // clang-format on
        EXPECT_EQ(decoded(table, "\xe9\xf0"), ext(0x17) + ext(0x19));
    }
}

}  // namespace
