// The file layer against real files: retries and DOS error lines, names, text files (append,
// buffering, the line reader, failed writes), the record reader and memory blocks.
#include "zorvane/files/file_layer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "files_fixture.h"

namespace {

using namespace zorvane;
using files_testing::FilesTest;
using testing_support::ProgramExit;
namespace fs = std::filesystem;

// Byte 26 held as a string, not a char, so that it joins with literals by `+`: `"old" + ctrl_z` is
// four bytes long.
const std::string ctrl_z(1, '\x1a');

// A child process that holds a write lock on a whole file until it is let go, as another node
// does that is rewriting a record.
class LockingChild {
public:
    // Returns only after the child has said whether it got the lock, so `locked()` is settled from
    // then on. The `ready` pipe carries that one byte up. Nothing is written to `release`: closing
    // its write end is the signal to let go.
    explicit LockingChild(const std::string& path) {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) std::abort();
        // A second process is needed because fcntl record locks belong to a process: a lock taken
        // by the test itself would not conflict with its own reads.
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            // The child must drop its copy of the write end. While it held one, its read on
            // `release[0]` would not see end of file and the destructor would wait for it for
            // good.
            close(release[1]);
            const int fd = open(path.c_str(), O_RDWR);
            // Zeroed start and length mean from the first byte to the end of the file, however
            // long it grows.
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            // F_SETLK answers at once instead of waiting. If the open failed, `fd` is -1, the call
            // fails too and the byte sent is 0.
            char c = fcntl(fd, F_SETLK, &lock) == 0 ? 1 : 0;
            // After reporting, the child sleeps in `read` with the lock held. It leaves by
            // `_exit`, which skips the exit handlers and buffered output copied from the test
            // process.
            if (write(ready[1], &c, 1) != 1 || read(release[0], &c, 1) < 0) _exit(1);
            _exit(0);
        }
        // With the parent's copy closed, a child that dies before reporting makes the read below
        // return 0, which counts as not locked, instead of blocking.
        close(ready[1]);
        close(release[0]);
        char locked = 0;
        if (read(ready[0], &locked, 1) != 1) locked = 0;
        close(ready[0]);
        locked_ = locked == 1;
        release_ = release[1];
    }
    ~LockingChild() {
        // The close ends the child's read, and its exit drops the lock. Waiting for it afterwards
        // means the file is free once the destructor returns.
        close(release_);
        waitpid(pid_, nullptr, 0);
    }
    bool locked() const { return locked_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool locked_ = false;
};

class FileLayer : public FilesTest {
protected:
    // The environment outlives a test, so a count set here would otherwise reach the next test
    // that runs `file_layer_init`.
    void TearDown() override {
        unsetenv("RETRY_COUNT");
        FilesTest::TearDown();
    }
    // The variable is read by `file_layer_init`, so it has to be set before that call.
    void set_retry_count(const char* value) {
        setenv("RETRY_COUNT", value, 1);
        file_layer_init();
    }
    // Reads exactly `count` lines and does not stop at the end of the file, so a table can ask for
    // what comes after the last line. A buffer of the caller's is put in after the open and before
    // the first read, and must live until the close.
    std::vector<std::string> read_lines(const std::string& name, int limit, std::size_t count,
                                        std::vector<std::uint8_t>* own_buffer = nullptr) {
        TextFile f;
        bind_text_file(f, path(name));
        EXPECT_EQ(text_open_read(f), 0);
        if (own_buffer) {
            f.buffer = own_buffer->data();
            f.buffer_size = own_buffer->size();
        }
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < count; ++i) lines.push_back(read_text_line(f, limit).str());
        text_close(f);
        return lines;
    }
    // Opens, writes one line and closes, so the line is in the file on return. It returns void
    // because ASSERT_EQ leaves the function by a plain `return`; a failed open ends this helper,
    // not the test that called it.
    void append_line(const std::string& name, const std::string& line) {
        TextFile f;
        bind_text_file(f, path(name));
        ASSERT_EQ(text_open_append(f), 0);
        text_write_line(f, line);
        EXPECT_TRUE(text_close(f));
    }
};

TEST_F(FileLayer, RetryCountComesFromTheEnvironment) {
    struct Case {
        const char* value;  // nullptr: unset
        int attempts;
    };
    // Unset, empty, non-numeric, zero, trailing letters and 99999 all give 5. Leading blanks are
    // allowed, and a negative number is kept as it is: -2 stays -2.
    const Case cases[] = {{nullptr, 5}, {"", 5},   {"abc", 5}, {"0", 5},
                          {"  3", 3},   {"3x", 5}, {"-2", -2}, {"99999", 5}};
    for (const Case& c : cases) {
        // The variable still holds the value of the case before, so a null value has to remove it
        // and not merely leave it alone.
        if (c.value)
            setenv("RETRY_COUNT", c.value, 1);
        else
            unsetenv("RETRY_COUNT");
        file_layer_init();
        EXPECT_EQ(file_layer.retry_count, c.attempts) << (c.value ? c.value : "unset");
    }
}

// A lock held by another process is tried retry_count times, with a line and a 3-second pause
// each, then given up with the reason named: for a read of a locked region and for the cut of
// a log's trailing end mark (the line then follows the mark). A failure that waiting cannot
// mend (a directory, no permission) is told once and not tried again.
TEST_F(FileLayer, OnlyALockHeldElsewhereIsTriedAgain) {
    write_file("users", std::string(800, 'u'));
    write_file("closed", "x");
    fs::permissions(dir_ / "closed", fs::perms::none);
    fs::create_directory(dir_ / "folder");
    // An empty variable gives the default of 5 tries. The second pass with 2 shows that the lock
    // failures follow the count while the folder and permission failures stay at one line and 3000
    // ms.
    for (const auto& [count, attempts] : {std::pair{"", 5}, std::pair{"2", 2}}) {
        set_retry_count(count);
        for (const char* name : {"folder", "closed"}) {
            if (std::string(name) == "closed" && geteuid() == 0) continue;  // root may open it
            // `dos_error_lines` counts over all the text collected so far, so the lines of the
            // name before must go first.
            dev.console_out.clear();
            const std::int64_t start = dev.now;
            EXPECT_EQ(dos_open(path(name), 0), -1);
            EXPECT_EQ(dos_error_lines("ACCESS DENIED", "OPEN"), 1) << name;
            EXPECT_EQ(dev.now - start, 3000) << name;
        }

        dev.console_out.clear();
        // Opened before the lock is taken. The lock covers reads and writes of the region, so it
        // is the read below that meets it.
        const int h = dos_open(path("users"), 2);
        ASSERT_GE(h, 0);
        LockingChild other_node(path("users"));
        ASSERT_TRUE(other_node.locked());
        char buffer[400];
        std::int64_t start = dev.now;
        EXPECT_EQ(dos_read(h, buffer, sizeof buffer), -1);
        EXPECT_EQ(dos_error_lines("ACCESS DENIED", "READ"), attempts);
        // With a console the pause follows each line, the last one included: 5 tries take 15000 ms
        // and 2 take 6000.
        EXPECT_EQ(dev.now - start, attempts * 3000);
        EXPECT_EQ(file_layer.last_failure.reason.view(), "locked by another process");
        dos_close(h);

        write_file("log", "old" + ctrl_z);
        // Forked later, this child also inherits the write end that keeps `other_node` waiting.
        // Locals are destroyed in reverse order, so this one exits first. The other way round, the
        // wait for `other_node` would not end.
        LockingChild log_holder(path("log"));
        ASSERT_TRUE(log_holder.locked());
        start = dev.now;
        TextFile log;
        bind_text_file(log, path("log"));
        // The refused lock does not fail the open. It only leaves the mark in place and sets
        // `lock_refused`, with the reason kept in the TextFile itself.
        ASSERT_EQ(text_open_append(log), 0);
        EXPECT_TRUE(log.lock_refused);
        EXPECT_EQ(log.failure.reason.view(), "locked by another process");
        EXPECT_EQ(dos_error_lines("ACCESS DENIED", "LOCK"), attempts);
        EXPECT_EQ(dev.now - start, attempts * 3000);
        text_write_line(log, "new");
        EXPECT_TRUE(text_close(log));
        // The plain stream in `read_file` asks for no lock, so the content can be checked while
        // the child still holds its own.
        EXPECT_EQ(read_file("log"), "old" + ctrl_z + "new\r\n");
    }
}

// Without a console nobody reads the error line: a failure that is not tried again costs no
// pause, and a lock costs only the waits between its tries. A hang-up ends the waits at once.
TEST_F(FileLayer, WaitsAreForTheSysopAndForTheLockOnly) {
    dev.console = false;
    fs::create_directory(dir_ / "folder");
    EXPECT_EQ(dos_open(path("folder"), 0), -1);
    EXPECT_EQ(dev.now, 0);

    write_file("users", std::string(800, 'u'));
    const int h = dos_open(path("users"), 2);
    ASSERT_GE(h, 0);
    LockingChild other_node(path("users"));
    ASSERT_TRUE(other_node.locked());
    char buffer[400];
    EXPECT_EQ(dos_read(h, buffer, sizeof buffer), -1);
    // Four waits lie between five tries, and none follows the last: 12000 ms, against 15000 with a
    // console.
    EXPECT_EQ(dev.now, 4 * 3000);  // five tries

    dev.attached = true;
    // The carrier goes 1000 ms into the first 3000 ms wait. The read then gives up after that
    // second, with no further waits.
    dev.carrier_lost_at = dev.now + 1000;
    const std::int64_t start = dev.now;
    EXPECT_EQ(dos_read(h, buffer, sizeof buffer), -1);
    EXPECT_EQ(dev.now - start, 1000);
    dos_close(h);
}

// A log that ends without an end mark takes no lock: another process holding one costs
// nothing.
TEST_F(FileLayer, AnAppendWithoutEndMarkNeedsNoLock) {
    write_file("log", "old\r\n");
    LockingChild holder(path("log"));
    ASSERT_TRUE(holder.locked());
    TextFile log;
    bind_text_file(log, path("log"));
    ASSERT_EQ(text_open_append(log), 0);
    EXPECT_FALSE(log.lock_refused);
    text_write_line(log, "new");
    EXPECT_TRUE(text_close(log));
    EXPECT_EQ(read_file("log"), "old\r\nnew\r\n");
    EXPECT_EQ(dev.now, 0);
    EXPECT_EQ(dev.console_out, "");
}

// A text file whose read fails after its tries reads as ended, says so, and costs the tries
// once, not once a byte.
TEST_F(FileLayer, ATextReadThatFailsIsTriedOnce) {
    set_retry_count("2");
    write_file("settings", "BIOS\r\n5\r\n");
    TextFile f;
    bind_text_file(f, path("settings"));
    ASSERT_EQ(text_open_read(f), 0);
    LockingChild holder(path("settings"));
    ASSERT_TRUE(holder.locked());
    // The lock came after the open but before the first byte was asked for, so the first call has
    // to go to the file and fails. The other nine answer from the remembered failure: 6000 ms in
    // all, not 60000.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(text_read_byte(f), -1);
    EXPECT_TRUE(text_eof(f));
    EXPECT_TRUE(f.read_failed);
    EXPECT_EQ(f.failure.reason.view(), "locked by another process");
    EXPECT_EQ(dev.now, 2 * 3000);
    text_close(f);
}

// A missing file is an ordinary answer, not a fault to report. `dos_open` returns -1 and leaves
// code 2 in `last_dos_error`, while `text_open_read` returns the code itself.
TEST_F(FileLayer, MissingFileIsSilentWithoutPause) {
    EXPECT_EQ(dos_open(path("absent"), 0), -1);
    EXPECT_EQ(file_layer.last_dos_error, 2);
    TextFile f;
    bind_text_file(f, path("absent"));
    EXPECT_EQ(text_open_read(f), 2);
    EXPECT_EQ(f.mode, TextMode::closed);
    EXPECT_EQ(dev.console_out, "");
    EXPECT_EQ(dev.now, 0);
}

TEST_F(FileLayer, MissingDirectoryIsToldOnceOnTheLocalScreenOnly) {
    const std::string name = path("nodir/file.dat");
    EXPECT_EQ(dos_open(name, 0), -1);
    EXPECT_EQ(dos_error_lines("DIR NOT FOUND", "OPEN"), 1);
    EXPECT_NE(
        dev.console_out.find(" DOS error [DIR NOT FOUND] on file [" + name + "] during [OPEN]"),
        std::string::npos);
    // The caller's side of the line gets nothing; the report is for the local screen.
    EXPECT_EQ(dev.line_out, "");
    EXPECT_GE(dev.now, 3000);  // the pause, once
    EXPECT_LT(dev.now, 6000);
}

// No file is open under handle 999. This error shows as its number, 6, between the brackets
// instead of as words.
TEST_F(FileLayer, OtherReadErrorsAreToldOnceAndNotRetried) {
    char buffer[16];
    EXPECT_EQ(dos_read(999, buffer, sizeof buffer), -1);
    EXPECT_EQ(dos_error_lines("6", "READ"), 1);
}

// With -1 there is not even a first try, so a file that exists still fails to open, and with no
// failed try there is no line.
TEST_F(FileLayer, NegativeRetryCountMakesNoOpenAttempt) {
    write_file("data", "x");
    set_retry_count("-1");
    EXPECT_EQ(dos_open(path("data"), 0), -1);
    EXPECT_EQ(dev.console_out, "");
}

// Trailing spaces, tabs and CRs are cut before the name is used, and the cut name is what
// `handle_names` keeps. A name of blanks alone is refused by open, create and exists without a
// report.
TEST_F(FileLayer, NamesLoseTrailingBlanksAndKeepTheirFullLength) {
    const std::string long_dir(100, 'd');
    fs::create_directory(dir_ / long_dir);
    const std::string name = path(long_dir + "/data");
    write_file(long_dir + "/data", "x");
    for (const std::string suffix : {"", "   ", " \t\r"}) {
        const int h = dos_open(name + suffix, 0);
        ASSERT_GE(h, 0) << '[' << suffix << ']';
        EXPECT_EQ(file_layer.handle_names[h].view(), name);
        dos_close(h);
    }
    for (const std::string blank : {"", "    ", "\t "}) {
        EXPECT_EQ(dos_open(blank, 0), -1);
        EXPECT_EQ(dos_create(blank), -1);
        EXPECT_FALSE(dos_exists(blank));
    }
    EXPECT_EQ(dev.console_out, "");
}

// Only a mark that is the very last byte is cut. At offset 300, after 300 x's, it is found and
// replaced; at offset 1 with 300 more bytes behind it, it is data and stays.
TEST_F(FileLayer, AppendReplacesATrailingEndMarkAndCreatesMissingFiles) {
    struct Case {
        const char* what;
        bool present;
        std::string before, after;
    };
    const std::string block_and_more(300, 'x');
    const Case cases[] = {
        {"missing", false, "", "new\r\n"},
        {"empty", true, "", "new\r\n"},
        {"plain", true, "old\r\n", "old\r\nnew\r\n"},
        {"end mark", true, "old\r\n" + ctrl_z, "old\r\nnew\r\n"},
        {"mark past the first block", true, block_and_more + ctrl_z, block_and_more + "new\r\n"},
        {"mark of an earlier block stays", true, "a" + ctrl_z + block_and_more,
         "a" + ctrl_z + block_and_more + "new\r\n"},
    };
    for (const Case& c : cases) {
        // Removed first, so that the missing case really starts without a file and `append_line`
        // has to create it.
        fs::remove(dir_ / "log");
        if (c.present) write_file("log", c.before);
        append_line("log", "new");
        EXPECT_EQ(read_file("log"), c.after) << c.what;
    }
}

// Two appenders on one file (two nodes writing the caller log): every line lands whole, in
// the order written, and none overwrites another.
TEST_F(FileLayer, AppendersNeverOverwriteEachOther) {
    write_file("log", "first\r\n" + ctrl_z);
    TextFile a, b;
    bind_text_file(a, path("log"));
    bind_text_file(b, path("log"));
    ASSERT_EQ(text_open_append(a), 0);
    ASSERT_EQ(text_open_append(b), 0);
    const std::string long_line(300, 'a');
    // The long line is 302 bytes with its CR LF, more than a 128-byte buffer holds, and must still
    // land in one piece.
    text_write_line(a, long_line);
    text_write(b, "b1 ");
    text_write_line(b, "b2");
    text_write_line(a, "a again");
    EXPECT_TRUE(text_close(a));
    EXPECT_TRUE(text_close(b));
    append_line("log", "last");
    // Had the lines waited for the close, both of a's would stand before b's. The mixed order
    // shows that a finished line goes out at once in append mode, at the current end of the file.
    // The two writes of b come out joined as one line.
    EXPECT_EQ(read_file("log"), "first\r\n" + long_line + "\r\nb1 b2\r\na again\r\nlast\r\n");
}

TEST_F(FileLayer, WrittenTextWaitsInTheBufferUntilFullOrClosed) {
    TextFile f;
    bind_text_file(f, path("out"));
    ASSERT_EQ(text_open_write(f), 0);
    text_write_line(f, "hi");
    EXPECT_EQ(read_file("out"), "");
    // The 4 bytes of the first line and these 300 make 304. Two buffers of 128 are written and 48
    // bytes wait for the close.
    text_write(f, std::string(300, 'z'));
    EXPECT_EQ(read_file("out").size(), 256u);  // two full 128-byte buffers went out
    EXPECT_TRUE(text_close(f));
    EXPECT_EQ(read_file("out"), "hi\r\n" + std::string(300, 'z'));
}

TEST_F(FileLayer, ReadTextLine) {
    struct Case {
        const char* what;
        std::string content;
        int limit;
        std::vector<std::string> lines;
        bool own_buffer = false;
    };
    const std::string x200(200, 'x');
    // The limit counts one more than the characters returned: 129 cuts 200 x's into 128 and 72,
    // and the CR LF after them adds no empty line. Past the end the reader returns the end mark as
    // a line, which tells the end from an empty line.
    const Case cases[] = {
        {"long line cut at the limit",
         x200 + "\r\nnext\r\n",
         129,
         {std::string(128, 'x'), std::string(72, 'x'), "next", ctrl_z}},
        {"CR LF and LF", "a\r\nb\n", 256, {"a", "b", ctrl_z, ctrl_z}},
        {"lone CR is dropped", "a\rb\nc", 256, {"ab", "c", ctrl_z}},
        {"end mark ends a line", "ab" + ctrl_z + "cd", 256, {"ab", "cd", ctrl_z}},
        {"end mark alone", ctrl_z, 256, {ctrl_z, ctrl_z}},
        {"empty file", "", 256, {ctrl_z}},
        {"high bytes kept", "\x80\xe9\xff\n", 256, {"\x80\xe9\xff"}},
        {"caller's buffer", x200 + "\n" + x200 + "\n", 256, {x200, x200, ctrl_z}, true},
    };
    for (const Case& c : cases) {
        write_file("text", c.content);
        // Only the last case uses this buffer. Its 402 bytes fit in it at once, while the default
        // buffer needs several fills.
        std::vector<std::uint8_t> own(8704);
        EXPECT_EQ(read_lines("text", c.limit, c.lines.size(), c.own_buffer ? &own : nullptr),
                  c.lines)
            << c.what;
    }
}

// `text_eof` is already true when the next byte is the mark, yet `text_read_byte` still delivers
// it as 26. Only after that, or on a closed file, does it return -1.
TEST_F(FileLayer, ReadByteAndEndOfData) {
    write_file("text", "a" + ctrl_z);
    TextFile f;
    bind_text_file(f, path("text"));
    ASSERT_EQ(text_open_read(f), 0);
    EXPECT_FALSE(text_eof(f));
    EXPECT_EQ(text_read_byte(f), 'a');
    EXPECT_TRUE(text_eof(f));  // the end mark counts as the end
    EXPECT_EQ(text_read_byte(f), 26);
    EXPECT_EQ(text_read_byte(f), -1);
    text_close(f);
    EXPECT_EQ(text_read_byte(f), -1);
}

TEST_F(FileLayer, RecordReaderHandsOutWholeRecordsOnly) {
    struct Case {
        std::size_t bytes;
        std::uint16_t capacity;
        int records;
    };
    // 1061 bytes are 20 records of 53 and one byte over, which is dropped. 45 records and 52 bytes
    // need refills at 20 a time and end in a partial record. A capacity of 65535 would need
    // 3473355 bytes, so the buffer is held to 65024.
    const Case cases[] = {{1061, 20, 20}, {45 * 53 + 52, 20, 45}, {530, 65535, 10}};
    for (const Case& c : cases) {
        std::string content(c.bytes, '\0');
        // Each byte of record n holds n, so the first and last byte of a record show that it was
        // not shifted or mixed across a refill.
        for (std::size_t i = 0; i < c.bytes; ++i) content[i] = static_cast<char>(i / 53 + 1);
        write_file("nodes", content);
        RecordFile r;
        ASSERT_TRUE(record_file_open(r, path("nodes"), c.capacity, 53));
        EXPECT_LE(r.buffer_size, 65024u);
        std::uint8_t record[53];
        int n = 0;
        while (record_file_next(r, record)) {
            ++n;
            EXPECT_EQ(record_file_number(r), n);
            EXPECT_EQ(record[0], n);
            EXPECT_EQ(record[52], n);
        }
        EXPECT_EQ(n, c.records) << c.bytes;
        record_file_close(r);
        EXPECT_EQ(r.buffer, nullptr);
    }
    // A failed open leaves no buffer; asking for a record then returns false, and closing is still
    // allowed.
    RecordFile missing;
    EXPECT_FALSE(record_file_open(missing, path("none"), 20, 53));
    EXPECT_EQ(missing.buffer, nullptr);
    std::uint8_t record[53];
    EXPECT_FALSE(record_file_next(missing, record));
    record_file_close(missing);
}

// The device /dev/full opens normally and refuses writes. The 6 bytes wait in the buffer, so the
// failure first shows at the close: `text_close` returns false, while `text_close_checked` ends
// the program with code 99 and an entry in `$door.err`.
TEST_F(FileLayer, FailedWriteIsRememberedAndEndsAsRuntimeError101) {
    TextFile f;
    bind_text_file(f, "/dev/full");
    ASSERT_EQ(text_open_write(f), 0);
    text_write_line(f, "lost");
    EXPECT_FALSE(text_close(f));
    EXPECT_EQ(dev.console_out, "");  // a full disk is no DOS error: only the write is short

    ASSERT_EQ(text_open_write(f), 0);
    text_write_line(f, "lost");
    try {
        text_close_checked(f);
        FAIL() << "returned";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 99);
    }
    EXPECT_NE(read_file("$door.err").find(" Runtime error: 101 PC="), std::string::npos);
}

TEST_F(FileLayer, ReplacingFileTakesThePlaceOfTheOldOneWhenComplete) {
    write_file("settings", "old\r\n");
    TextFile f;
    bind_text_file(f, path("settings"));
    ASSERT_EQ(text_open_replace(f), 0);
    text_write_line(f, "new");
    // A plain `text_open_write` would have emptied the file by now. Here the old text stays
    // readable until the close puts the new file in its place, leaving no second entry in the
    // directory.
    EXPECT_EQ(read_file("settings"), "old\r\n");
    EXPECT_TRUE(text_close(f));
    EXPECT_EQ(read_file("settings"), "new\r\n");
    EXPECT_EQ(entry_count(), 1);
}

using FullDisk = files_testing::WithSmallDisk<FileLayer>;

// The old file already takes the one 4096-byte page, so 8192 more cannot fit. The close reports
// it, the old content stays and the partial file is gone.
TEST_F(FullDisk, ReplacementThatDoesNotFitLeavesTheOldFile) {
    const std::string old_content(1000, 'o');
    write_file("small/settings", old_content);
    TextFile f;
    bind_text_file(f, path("small/settings"));
    ASSERT_EQ(text_open_replace(f), 0);
    text_write(f, std::string(8192, 'n'));
    EXPECT_FALSE(text_close(f));
    EXPECT_EQ(read_file("small/settings"), old_content);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "small"), {}), 1);
}

TEST_F(FileLayer, MemoryBlocksAreWholeZeroedParagraphs) {
    std::uint8_t* block = nullptr;
    dos_getmem(&block, 1060);
    ASSERT_NE(block, nullptr);
    // 1060 bytes round up to 67 paragraphs of 16, or 1072 bytes, so the loop also checks the 12
    // bytes beyond the request.
    for (int i = 0; i < 67 * 16; ++i) ASSERT_EQ(block[i], 0) << i;
    dos_freemem(&block);
    EXPECT_EQ(block, nullptr);
    // The first call set the pointer to null, and freeing null does nothing.
    dos_freemem(&block);
    EXPECT_GE(dos_maxavail(), 65024u);
}

#if !defined(__SANITIZE_ADDRESS__)
// Runs in a child because the address space limit holds for the whole process. AddressSanitizer
// reserves far more address space than the limit, hence the condition around the test.
TEST_F(FileLayer, RefusedMemoryEndsTheProgramWithTheTwoLineMessage) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{std::size_t{2} << 30, std::size_t{2} << 30};
        setrlimit(RLIMIT_AS, &limit);
        std::uint8_t* block = nullptr;
        try {
            // 3 GiB is 3221225472, which still fits an unsigned 32-bit number but not the 2 GiB
            // limit.
            dos_getmem(&block, 3u << 30);
        } catch (const ProgramExit& e) {
            const std::string expected =
                "\r\ndos_getmem: Can't allocate 3221225472 bytes.\r\nLargest available block is ";
            const std::string& out = dev.console_out;
            // The size of the largest block varies from run to run, so only the text before and
            // after it is compared. Exit code 2 means a wrong message, 1 that the request did not
            // end the program.
            const bool ok = e.code == 99 && out.starts_with(expected) && out.ends_with(" bytes.") &&
                            dev.line_out.empty();
            _exit(ok ? 0 : 2);
        }
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
