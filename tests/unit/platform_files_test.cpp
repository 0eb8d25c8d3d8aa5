// DOS names and DOS file semantics on real files in a temporary directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"
#include "unit/platform_test_util.h"
#include "zorvane/platform/dos_files.h"

namespace {

namespace fs = std::filesystem;
using namespace zorvane::platform;
using platform_test::Env;

// Runs the DOS-style file calls on real files in a fresh temporary tree that stands as drive C,
// one tree per test. The tests prepare and check files through plain Linux paths but act through
// DOS names, so a mistake in the name mapping shows up as a difference between the two. Results
// come back as a return value plus a DOS code in err, and some tests also read the system's errno
// through last_file_errno. The replace tests add a second protocol: begin makes a temporary, the
// caller writes to its handle, and commit or abandon ends it.
class PlatformFiles : public ::testing::Test {
protected:
    // The tree needs a case-sensitive file system, because Dat and DAT must exist side by side.
    // The working directory moves into the root so that a DOS name without a drive can be tested
    // as a relative path.
    void SetUp() override {
        root = testing_support::make_temp_dir("zor-files");
        old_cwd = fs::current_path();
        fs::current_path(root);
        fs::create_directories(root + "/bbs/main");
        fs::create_directories(root + "/bbs/Gen");
        fs::create_directories(root + "/data/Dat");
        fs::create_directories(root + "/data/DAT");
        put("bbs/main/users.dat", "0123456789");
        // Q is given no value here, so the unset-drive case does not depend on the environment the
        // tests are started from.
        drive.reset(new Env{{"ZORDRIVE_C", root}, {"ZORDRIVE_Q", std::nullopt}});
    }
    // The working directory goes back before the tree is removed. Otherwise the process would be
    // left in a deleted directory, and fs::current_path() in the next SetUp would throw.
    void TearDown() override {
        drive.reset();
        fs::current_path(old_cwd);
        fs::remove_all(root);
    }
    // Replaces the whole content of a file that is already there. The directory must exist: a
    // failed open is silent and leaves no file.
    void put(const std::string& rel, const std::string& content) {
        std::ofstream(root + "/" + rel, std::ios::binary) << content;
    }
    // A missing file and an empty one both give "", so a test that expects "" needs another check
    // that the file is there.
    std::string get(const std::string& rel) {
        std::ifstream f(root + "/" + rel, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
    // Directory order is unspecified, so the names are sorted by byte value, which puts upper case
    // before lower: Gen, PCBOARD.SYS, main. Names starting with a dot are included, so a temporary
    // left behind makes a comparison fail.
    std::vector<std::string> names_in(const std::string& rel) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root + "/" + rel))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string root;
    fs::path old_cwd;
    std::unique_ptr<Env> drive;
};

TEST_F(PlatformFiles, NamesMapDrivesSeparatorsAndCase) {
    struct Case {
        std::string dos, linux_path;
    };
    // In the DATA cases "dat" matches neither directory exactly and must give DAT, the first of
    // the two in byte order, although SetUp makes Dat first. In the NOPE case the first missing
    // part ends the matching, and the rest is kept as written.
    const Case cases[] = {
        {"C:\\BBS\\MAIN\\USERS.DAT", root + "/bbs/main/users.dat"},
        {"c:\\bbs\\gen", root + "/bbs/Gen"},
        {"C:BBS\\MAIN", root + "/bbs/main"},  // no root on the drive
        {"C:\\", root + "/"},
        {"BBS\\MAIN\\USERS.DAT", "bbs/main/users.dat"},       // relative to the cwd
        {root + "/BBS/Main", root + "/bbs/main"},             // a Linux path as it stands
        {"C:\\BBS\\NEWFILE.TXT", root + "/bbs/NEWFILE.TXT"},  // not there: as written
        {"C:\\NOPE\\MAIN", root + "/NOPE/MAIN"},
        {"C:\\DATA\\Dat", root + "/data/Dat"},  // exact match first
        {"C:\\DATA\\dat", root + "/data/DAT"},  // else the first variant
        {"Q:\\TMP", "/tmp"},                    // unset drive: the root
    };
    for (const Case& c : cases) EXPECT_EQ(map_dos_name(c.dos), c.linux_path) << c.dos;
}

TEST_F(PlatformFiles, CreateUsesAnExistingVariantOrTheNameAsWritten) {
    // Starts at a value that is not a success code, so the check for 0 below proves that a
    // successful call sets err too.
    int err = -1;
    int h = file_create("C:\\BBS\\MAIN\\USERS.DAT", &err);
    ASSERT_GE(h, 0);
    EXPECT_EQ(err, 0);
    file_close(h);
    h = file_create("C:\\BBS\\MAIN\\New.Txt", &err);
    ASSERT_GE(h, 0);
    file_close(h);
    // Two names and no third show that USERS.DAT was not made beside users.dat. The empty content
    // checked next could not show that alone, since get also gives "" for a missing file.
    EXPECT_EQ(names_in("bbs/main"), (std::vector<std::string>{"New.Txt", "users.dat"}));
    EXPECT_EQ(get("bbs/main/users.dat"), "");  // truncated, not duplicated

    EXPECT_TRUE(file_exists("C:\\BBS\\MAIN\\NEW.TXT"));
    EXPECT_TRUE(file_exists("C:\\BBS\\GEN"));  // directories too
    EXPECT_FALSE(file_exists("C:\\BBS\\NONE.TXT"));
    EXPECT_FALSE(file_exists(""));
}

TEST_F(PlatformFiles, FailuresCarryDosCodes) {
    struct Case {
        const char* name;
        int access;
        int code;
        const char* reason;  // the system's text for the failure
    };
    // One errno can need two DOS codes: a missing last part is "file not found", a missing
    // directory before it is "path not found", yet the system's text is the same for both. The
    // directory is tried with access 0 and 2 because Linux itself lets a directory be opened for
    // reading, so that refusal cannot be left to open().
    const Case cases[] = {
        {"C:\\BBS\\MISSING.TXT", 0, dos_file_not_found, "No such file or directory"},
        {"C:\\NODIR\\X.TXT", 0, dos_path_not_found, "No such file or directory"},
        // a file used as a directory
        {"C:\\BBS\\MAIN\\USERS.DAT\\X", 0, dos_path_not_found, "Not a directory"},
        {"C:\\BBS\\MAIN", 0, dos_access_denied, "Is a directory"},
        {"C:\\BBS\\MAIN", 2, dos_access_denied, "Is a directory"},
        {"C:\\BBS\\MAIN\\USERS.DAT", 7, dos_invalid_access, "Invalid argument"},
    };
    for (const Case& c : cases) {
        int err = 0;
        EXPECT_EQ(file_open(c.name, c.access, &err), -1) << c.name;
        EXPECT_EQ(err, c.code) << c.name;
        // Read straight after the failing call, before another file call can change it.
        EXPECT_EQ(error_text(last_file_errno()), c.reason) << c.name;
    }
    int err = 0;
    EXPECT_EQ(file_create("C:\\NODIR\\NEW.TXT", &err), -1);
    EXPECT_EQ(err, dos_path_not_found);
    char b;
    EXPECT_EQ(file_read(9999, &b, 1, &err), -1);
    EXPECT_EQ(err, dos_invalid_handle);
    EXPECT_FALSE(file_rename("C:\\BBS\\MISSING.TXT", "C:\\BBS\\X.TXT", &err));
    EXPECT_EQ(err, dos_file_not_found);
    // Here the source exists and the target's directory does not, so the code differs from the
    // rename above. The failed rename must leave users.dat in place, as the next check opens it.
    EXPECT_FALSE(file_rename("C:\\BBS\\MAIN\\USERS.DAT", "C:\\NODIR\\X.TXT", &err));
    EXPECT_EQ(err, dos_path_not_found);

    if (::geteuid() != 0) {  // root reads every file whatever its mode
        ::chmod((root + "/bbs/main/users.dat").c_str(), 0);
        EXPECT_EQ(file_open("C:\\BBS\\MAIN\\USERS.DAT", 0, &err), -1);
        EXPECT_EQ(err, dos_access_denied);
    }
}

// fcntl locks belong to a process and never conflict within it, so the lock has to be held by a
// forked child. One pipe tells the parent that the lock is set, the other keeps the child alive
// until the parent closes its end.
TEST_F(PlatformFiles, ReadOfRegionLockedByAnotherProcessIsAccessDenied) {
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    std::string path = root + "/bbs/main/users.dat";
    pid_t child = ::fork();
    // The child closes its copies of the pipe ends it does not use. If it kept the write end of
    // release, its own read there would never see the end of file.
    if (child == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        // Stays open until the child exits, since closing any descriptor of the file would drop
        // the process's locks on it.
        int fd = ::open(path.c_str(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 4;
        lock.l_len = 3;  // bytes 4..6
        char b = ::fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
        [[maybe_unused]] ssize_t w = ::write(ready[1], &b, 1);
        [[maybe_unused]] ssize_t r = ::read(release[0], &b, 1);  // until the parent closes it
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char b = 0;
    // The parent has closed its write end, so a child that dies early gives a read of 0 and a
    // failed test, not a hang.
    ASSERT_EQ(::read(ready[0], &b, 1), 1);
    ASSERT_EQ(b, 'y');

    int err = 0;
    int h = file_open("C:\\BBS\\MAIN\\USERS.DAT", 2, &err);
    ASSERT_GE(h, 0);
    char buf[10];
    struct Case {
        std::int64_t at;
        std::size_t count;
        long result;
    };
    // Bytes 4..6 are locked. Reads of 0..3 and 7..9 touch the region on either side and succeed.
    // Reads of 4, of 2..5 and of 6..9 overlap it and are refused whole: the read from 2 must not
    // come back as the two free bytes before the lock.
    const Case cases[] = {{0, 4, 4}, {7, 3, 3}, {4, 1, -1}, {2, 4, -1}, {6, 4, -1}};
    for (const Case& c : cases) {
        file_seek(h, c.at, 0, &err);
        EXPECT_EQ(file_read(h, buf, c.count, &err), c.result) << c.at;
        EXPECT_EQ(err, c.result < 0 ? dos_access_denied : dos_ok) << c.at;
    }
    // A lock of this process's own is no refusal.
    struct flock own {};
    own.l_type = F_WRLCK;
    own.l_whence = SEEK_SET;
    own.l_start = 0;
    own.l_len = 2;
    // The handle is used directly as a Linux descriptor here. The lock covers bytes 0..1, the same
    // bytes that are read next.
    ASSERT_EQ(::fcntl(h, F_SETLK, &own), 0);
    file_seek(h, 0, 0, &err);
    EXPECT_EQ(file_read(h, buf, 2, &err), 2);

    ::close(release[1]);
    ::waitpid(child, nullptr, 0);
    // The child has been waited for, so the kernel has released its locks and the region refused
    // above can be read.
    file_seek(h, 4, 0, &err);
    EXPECT_EQ(file_read(h, buf, 3, &err), 3);
    EXPECT_EQ(std::string(buf, 3), "456");
    file_close(h);
    ::close(ready[0]);
}

TEST_F(PlatformFiles, AppendDropsOnlyTrailingEofMarks) {
    struct Case {
        std::string before, after;
    };
    // With a mark added these are 128 and 201 bytes long. The mark is then at offset 127, the last
    // byte of the first 128-byte block, or at offset 200, inside the second.
    const std::string x127(127, 'x'), x200(200, 'x');
    // The last literal is split after \x1a because c and d are hex digits and would otherwise be
    // taken into the escape.
    const Case cases[] = {
        {"", "NEW"},
        {"abc", "abcNEW"},
        {"abc\x1a", "abcNEW"},
        {"abc\x1a\x1a\x1a", "abcNEW"},
        {x127 + "\x1a", x127 + "NEW"},  // the mark ends the first block exactly
        {x200 + "\x1a", x200 + "NEW"},  // the mark is in the second block
        {"ab\x1a"
         "cd",
         "ab\x1a"
         "cdNEW"},  // bytes after a mark are kept
    };
    for (const Case& c : cases) {
        put("log.txt", c.before);
        int err = 0;
        int h = file_open_append("C:\\LOG.TXT", &err);
        ASSERT_GE(h, 0);
        // Must come before the write: once NEW follows the marks they are no longer trailing and
        // would be kept.
        file_drop_trailing_eof_mark(h);
        EXPECT_EQ(file_write(h, "NEW", 3, &err), 3);
        file_close(h);
        EXPECT_EQ(get("log.txt"), c.after) << c.before.size();
    }
}

TEST_F(PlatformFiles, AppendersNeverOverwriteEachOther) {
    int err = 0;
    int a = file_open_append("C:\\NEW.LOG", &err);  // created when missing
    // The other spelling must reach the NEW.LOG just made, otherwise the two handles would write
    // to separate files.
    int b = file_open_append("C:\\new.log", &err);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    file_write(a, "one\r\n", 5, &err);
    file_write(b, "two\r\n", 5, &err);
    // Handle a last wrote up to offset 5, but b has since added bytes 5..9. The write must go to
    // the current end, 10, and not to where a left off, or it would overwrite "two".
    file_write(a, "three\r\n", 7, &err);
    file_close(a);
    file_close(b);
    EXPECT_EQ(get("NEW.LOG"), "one\r\ntwo\r\nthree\r\n");
}

// The name as written is tried first; a name that is there only in another case still
// reaches that file for every kind of call, and nothing is made beside it.
TEST_F(PlatformFiles, ANameThereOnlyInAnotherCaseReachesThatFile) {
    const char* name = "C:\\BBS\\MAIN\\USERS.DAT";  // bbs/main/users.dat
    int err = -1;
    int h = file_open(name, 0, &err);
    ASSERT_GE(h, 0);
    char buf[16];
    // The buffer is larger than the file, so the count is the 10 bytes there are and not the 16
    // asked for.
    EXPECT_EQ(file_read(h, buf, sizeof buf, &err), 10);
    file_close(h);
    std::string all;
    EXPECT_TRUE(file_read_all(name, &all, 100, &err));
    EXPECT_EQ(all, "0123456789");
    EXPECT_TRUE(file_exists(name));
    EXPECT_EQ(path_kind(name), PathKind::file);
    EXPECT_EQ(path_kind("C:\\BBS\\GEN"), PathKind::directory);
    EXPECT_TRUE(file_write_at(name, 2, "ab", 2, &err));
    h = file_open_append(name, &err);
    ASSERT_GE(h, 0);
    file_write(h, "X", 1, &err);
    file_close(h);
    // The write at offset 2 changed 23 to ab without shortening the file, and the append then
    // added X after the 9.
    EXPECT_EQ(get("bbs/main/users.dat"), "01ab456789X");
    EXPECT_EQ(names_in("bbs/main"), (std::vector<std::string>{"users.dat"}));
}

TEST_F(PlatformFiles, PositionsAreSixtyFourBit) {
    int err = 0;
    int h = file_create("C:\\BIG.DAT", &err);
    ASSERT_GE(h, 0);
    // 5 * 2^30 + 7 is 5368709127. Cut to 32 bits it would be 1073741831, so a narrowed position
    // shows in the checks below. The file is sparse and takes little disk space.
    const std::int64_t far = (std::int64_t{5} << 30) + 7;  // past 4 GiB
    EXPECT_EQ(file_seek(h, far, 0, &err), far);
    EXPECT_EQ(file_write(h, "z", 1, &err), 1);
    // The third argument is the origin: 0 for the start, 1 for the current position, 2 for the
    // end. One byte written at far puts the end at far + 1, and one step back returns to that
    // byte.
    EXPECT_EQ(file_seek(h, 0, 2, &err), far + 1);
    EXPECT_EQ(file_seek(h, -1, 1, &err), far);
    char c = 0;
    EXPECT_EQ(file_read(h, &c, 1, &err), 1);
    EXPECT_EQ(c, 'z');
    file_close(h);
}

TEST_F(PlatformFiles, RenameDeleteAndTouch) {
    int err = 0;
    EXPECT_TRUE(file_rename("C:\\BBS\\MAIN\\USERS.DAT", "C:\\BBS\\MAIN\\USERS.OLD", &err));
    EXPECT_EQ(names_in("bbs/main"), (std::vector<std::string>{"USERS.OLD"}));

    // An old time is set first, so that the touch makes a visible difference. If the touch made a
    // second file under the lower-case name, USERS.OLD would still show the year 2000.
    struct timespec old_times[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
    ::utimensat(AT_FDCWD, (root + "/bbs/main/USERS.OLD").c_str(), old_times, 0);
    file_touch("C:\\BBS\\MAIN\\users.old");
    struct stat st;
    ASSERT_EQ(::stat((root + "/bbs/main/USERS.OLD").c_str(), &st), 0);
    EXPECT_GT(st.st_mtime, std::time(nullptr) - 60);

    EXPECT_TRUE(file_delete("C:\\BBS\\MAIN\\Users.Old"));
    EXPECT_FALSE(file_delete("C:\\BBS\\MAIN\\Users.Old"));
    EXPECT_TRUE(names_in("bbs/main").empty());
}

class PlatformReplace : public PlatformFiles {
protected:
    // Sets both times to the given number of seconds before now, which stands in for waiting. A
    // link would be aged itself, not its target.
    static void age(const std::string& path, long seconds) {
        struct timespec times[2];
        ::clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= seconds;
        times[1] = times[0];
        ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    // The full sequence of a replace. When begin fails there is no temporary to write or commit,
    // so it returns at once with begin's code in err.
    bool replace(const char* dos, const std::string& content, int* err) {
        ReplaceFile r;
        if (!file_replace_begin(dos, &r, err)) return false;
        file_write(r.handle, content.data(), content.size(), err);
        return file_replace_commit(&r, err);
    }
};

TEST_F(PlatformReplace, KeepsTheModeAndLeavesNoTemporary) {
    put("bbs/PCBOARD.SYS", "old");
    ::chmod((root + "/bbs/PCBOARD.SYS").c_str(), 0640);
    int err = -1;
    EXPECT_TRUE(replace("C:\\BBS\\PCBOARD.SYS", "new content", &err));
    EXPECT_EQ(err, 0);
    EXPECT_EQ(get("bbs/PCBOARD.SYS"), "new content");
    struct stat st;
    ::stat((root + "/bbs/PCBOARD.SYS").c_str(), &st);
    // The new content arrives in a different file, so the old file's mode has to be carried over
    // to it.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(names_in("bbs"), (std::vector<std::string>{"Gen", "PCBOARD.SYS", "main"}));

    EXPECT_TRUE(replace("C:\\BBS\\FRESH.DAT", "made", &err));  // no old file: created
    EXPECT_EQ(get("bbs/FRESH.DAT"), "made");
}

TEST_F(PlatformReplace, ThroughASymlinkReplacesTheLinksTarget) {
    fs::create_directories(root + "/real");
    put("real/pcboard.sys", "old");
    // The target is relative to the link's own directory, bbs, not to the working directory. A
    // rename onto the link's name would turn the link into a plain file, so the replace has to
    // work on the resolved path.
    fs::create_symlink("../real/pcboard.sys", root + "/bbs/PCBOARD.SYS");
    int err = 0;
    EXPECT_TRUE(replace("C:\\BBS\\PCBOARD.SYS", "new", &err));
    EXPECT_TRUE(fs::is_symlink(root + "/bbs/PCBOARD.SYS"));
    EXPECT_EQ(get("real/pcboard.sys"), "new");
    EXPECT_EQ(names_in("real"), (std::vector<std::string>{"pcboard.sys"}));
}

TEST_F(PlatformReplace, AFailedReplaceKeepsTheOldFile) {
    put("bbs/PCBOARD.SYS", "old");
    int err = 0;
    ReplaceFile r;
    ASSERT_TRUE(file_replace_begin("C:\\BBS\\PCBOARD.SYS", &r, &err));
    file_write(r.handle, "half", 4, &err);
    // The half-written data went to the temporary, so giving up leaves the old file untouched.
    file_replace_abandon(&r);
    EXPECT_EQ(get("bbs/PCBOARD.SYS"), "old");

    ASSERT_TRUE(file_replace_begin("C:\\BBS\\PCBOARD.SYS", &r, &err));
    file_write(r.handle, "new", 3, &err);
    ::unlink(r.temp_path.c_str());  // the rename cannot happen
    // With the temporary's name gone, the rename finds no source and fails as "file not found".
    // The target is not touched before that step.
    EXPECT_FALSE(file_replace_commit(&r, &err));
    EXPECT_EQ(err, dos_file_not_found);
    EXPECT_EQ(get("bbs/PCBOARD.SYS"), "old");
    EXPECT_EQ(names_in("bbs"), (std::vector<std::string>{"Gen", "PCBOARD.SYS", "main"}));

    EXPECT_FALSE(file_replace_begin("C:\\NODIR\\PCBOARD.SYS", &r, &err));
    EXPECT_EQ(err, dos_path_not_found);
}

// Checked before the caller plays: the answer file_replace_begin gives, with nothing left.
TEST_F(PlatformReplace, WhetherAReplaceCanHappenIsToldAndNothingIsLeft) {
    put("bbs/PCBOARD.SYS", "old");
    put("bbs/RO.SYS", "x");
    ::chmod((root + "/bbs/RO.SYS").c_str(), 0444);  // read-only, even to root
    fs::create_directories(root + "/bbs/DIR.SYS");
    struct Case {
        std::string dos;
        bool possible;
        int code;
    };
    // A rename needs write permission on the directory, not on the file it replaces, so refusing
    // RO.SYS takes a look at its mode. The 250-letter name is itself legal under the 255-byte
    // limit, but the temporary adds a dot in front and a dot with six characters behind: 258.
    const Case cases[] = {
        {"C:\\BBS\\PCBOARD.SYS", true, dos_ok},
        {"C:\\BBS\\pcboard.sys", true, dos_ok},
        {"C:\\BBS\\FRESH.DAT", true, dos_ok},  // no old file: one can be made
        {"C:\\BBS\\RO.SYS", false, dos_access_denied},
        {"C:\\BBS\\DIR.SYS", false, dos_access_denied},
        {"C:\\NODIR\\PCBOARD.SYS", false, dos_path_not_found},
        {"C:\\BBS\\" + std::string(250, 'N'), false,
         dos_path_not_found},  // no room for the temporary's name
    };
    for (const Case& c : cases) {
        int err = -1;
        EXPECT_EQ(file_replace_possible(c.dos, &err), c.possible) << c.dos;
        EXPECT_EQ(err, c.code) << c.dos;
        ReplaceFile r;
        EXPECT_EQ(file_replace_begin(c.dos, &r, &err), c.possible) << c.dos;
        // Also runs after a begin that failed, so abandon must accept an r that holds no
        // temporary.
        file_replace_abandon(&r);
    }
    EXPECT_EQ(names_in("bbs"),
              (std::vector<std::string>{"DIR.SYS", "Gen", "PCBOARD.SYS", "RO.SYS", "main"}));
    EXPECT_EQ(get("bbs/PCBOARD.SYS"), "old");
    // In a directory without write permission no temporary can be made, although the file itself
    // is writable. The mode is put back afterwards so that TearDown can empty the directory.
    if (::geteuid() != 0) {  // root may write into any directory
        ::chmod((root + "/bbs").c_str(), 0555);
        int err = -1;
        EXPECT_FALSE(file_replace_possible("C:\\BBS\\PCBOARD.SYS", &err));
        EXPECT_EQ(err, dos_access_denied);
        ::chmod((root + "/bbs").c_str(), 0755);
    }
}

// A killed run leaves its temporary beside the file; later runs remove it once it is old
// enough that no other process can still be writing it, and nothing else.
TEST_F(PlatformReplace, StaleTemporariesGoAndFreshOnesStay) {
    put("bbs/PCBOARD.SYS", "old");
    // Leaves the temporary on disk by closing its handle without commit or abandon, and returns
    // its bare file name.
    auto left_behind = [&](long seconds_old) {
        ReplaceFile r;
        int err = 0;
        EXPECT_TRUE(file_replace_begin("C:\\BBS\\PCBOARD.SYS", &r, &err));
        ::close(r.handle);  // killed before its rename
        age(r.temp_path, seconds_old);
        return fs::path(r.temp_path).filename().string();
    };
    // 660 and 540 seconds lie on either side of the 600-second limit used below, with a minute to
    // spare for the test's own running time.
    const std::string stale = left_behind(11 * 60), fresh = left_behind(9 * 60);
    // Near misses of the pattern: three and seven characters in place of six, a character that is
    // not a letter or digit, another file's name, and a directory whose name does fit.
    const struct {
        std::string name;
        bool is_directory;
    } others[] = {{".PCBOARD.SYS.abc", false},  // not a name the door makes
                  {".PCBOARD.SYS.abcdefg", false},
                  {".PCBOARD.SYS.ab-def", false},
                  {".USERS.DAT.abcdef", false},  // beside another file
                  {".PCBOARD.SYS.dir123", true}};
    for (const auto& o : others) {
        const std::string p = root + "/bbs/" + o.name;
        if (o.is_directory)
            fs::create_directory(p);
        else
            put("bbs/" + o.name, "x");
        // An hour is well past the limit, so it must be the name or the kind that spares these
        // entries, not their age.
        age(p, 3600);
    }
    EXPECT_EQ(remove_stale_replace_temps("C:\\BBS\\PCBOARD.SYS", 600), 1);
    EXPECT_FALSE(fs::exists(root + "/bbs/" + stale));
    EXPECT_TRUE(fs::exists(root + "/bbs/" + fresh));
    for (const auto& o : others) EXPECT_TRUE(fs::exists(root + "/bbs/" + o.name)) << o.name;
    EXPECT_EQ(get("bbs/PCBOARD.SYS"), "old");
    EXPECT_EQ(remove_stale_replace_temps("C:\\NODIR\\PCBOARD.SYS", 600), 0);
}

// Several files at once (the door's PCBOARD.SYS and settings file): the temporaries of each,
// in a shared directory or in their own, and a missing directory among them does no harm.
TEST_F(PlatformReplace, StaleTemporariesOfSeveralFilesGoInOnePass) {
    put("bbs/PCBOARD.SYS", "old");
    put("bbs/KAIRON.CFG", "old");
    put("bbs/main/KAIRON.CFG", "old");
    // Unlike the helper in the test above, this one returns the full path, since the temporaries
    // are in two directories.
    auto left_behind = [&](const char* name) {
        ReplaceFile r;
        int err = 0;
        EXPECT_TRUE(file_replace_begin(name, &r, &err));
        ::close(r.handle);
        age(r.temp_path, 3600);
        return r.temp_path;
    };
    const std::string temps[] = {left_behind("C:\\BBS\\PCBOARD.SYS"),
                                 left_behind("C:\\BBS\\KAIRON.CFG"),
                                 left_behind("C:\\BBS\\MAIN\\KAIRON.CFG")};
    // The name in the missing directory is second, so the pass has to carry on after it to reach
    // the remaining two files and count 3.
    const std::string_view names[] = {"C:\\BBS\\PCBOARD.SYS", "C:\\NODIR\\X.CFG",
                                      "C:\\BBS\\KAIRON.CFG", "C:\\BBS\\MAIN\\KAIRON.CFG"};
    EXPECT_EQ(remove_stale_replace_temps(names, 600), 3);
    for (const std::string& t : temps) EXPECT_FALSE(fs::exists(t)) << t;
    EXPECT_EQ(get("bbs/KAIRON.CFG"), "old");
    EXPECT_EQ(get("bbs/main/KAIRON.CFG"), "old");
}

}  // namespace

namespace zorvane_platform_limits {

using namespace zorvane::platform;

// In a child with a file-size limit just past a record's start: the record is written whole or
// not at all, and the reason is "File too large". Returns a bit per check that failed.
int write_past_the_limit(const std::string& path) {
    // By default this signal kills the process. Ignored, it lets the write fail with EFBIG, which
    // can then be checked.
    signal(SIGXFSZ, SIG_IGN);
    // The second record would cover 400..799 and the limit allows bytes up to 403. The kernel
    // could therefore accept 4 of its 400 bytes, and file_write must not leave those behind.
    const struct rlimit limit { 404, 404 };
    // 64 is apart from the bits 1, 2, 4 and 8 used below, so a failed setup cannot be taken for a
    // failed check.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 64;
    int failed = 0, err = 0;
    const std::string record(400, 'n');
    const int h = file_open(path, 2, &err);
    file_seek(h, 0, 2, &err);  // the second record, from 400
    if (file_write(h, record.data(), record.size(), &err) != 0) failed |= 1;
    if (last_file_errno() != EFBIG || error_text(last_file_errno()) != "File too large")
        failed |= 2;
    file_close(h);
    // Ends at 402, within the limit of 404, so this write succeeds and sets bit 4. The parent
    // therefore expects a status of 4, not 0.
    if (file_write_at(path, 398, "abcd", 4, &err)) failed |= 4;  // 398..401 would fit
    // Bytes 402 and 403 are below the limit and 404 and 405 are not, so this one too must be
    // refused whole.
    if (file_write_at(path, 402, "abcd", 4, &err)) failed |= 8;  // 402..405 would not
    return failed;
}

}  // namespace zorvane_platform_limits

TEST_F(PlatformFiles, AWritePastTheFileSizeLimitWritesNothing) {
    put("bbs/main/users.dat", std::string(400, 'o'));
    const std::string path = root + "/bbs/main/users.dat";
    const pid_t child = fork();
    // The limit and the ignored signal stay in the child. _exit ends it here: going on would run
    // the fixture's TearDown and remove the tree that the parent still checks.
    if (child == 0) _exit(zorvane_platform_limits::write_past_the_limit(path));
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // Only the write that fits was made: 398..399 of the first record and 400..401 beyond it.
    EXPECT_EQ(WEXITSTATUS(status), 4);
    // 398 + 4 gives exactly 402 bytes, which shows that the refused writes at 400 and 402 left
    // nothing at the end of the file.
    EXPECT_EQ(get("bbs/main/users.dat"), std::string(398, 'o') + "abcd");
}

// A host's file that is a symbolic link: replaced, the link itself gives way to the new file
// (the file it led to stays as it was); changed in place, it is refused by its name.
TEST_F(PlatformFiles, LinksAreNotFollowedWhenRefused) {
    put("data/decoy", "decoy");
    fs::create_symlink(root + "/data/decoy", root + "/bbs/main/MODUSER.DAT");
    int err = 0;
    EXPECT_FALSE(file_write_at("C:\\BBS\\MAIN\\MODUSER.DAT", 0, "xy", 2, &err, Links::refuse));
    EXPECT_EQ(error_text(last_file_errno()), "a symbolic link, not followed");
    EXPECT_LT(file_open("C:\\BBS\\MAIN\\MODUSER.DAT", 2, &err, Links::refuse), 0);
    ReplaceFile r;
    // Links::refuse does not make begin fail on a link. It makes the link's own name the one
    // replaced, where the default replaces the file the link leads to.
    ASSERT_TRUE(file_replace_begin("C:\\BBS\\MAIN\\MODUSER.DAT", &r, &err, Links::refuse));
    file_write(r.handle, "new", 3, &err);
    ASSERT_TRUE(file_replace_commit(&r, &err));
    EXPECT_EQ(get("data/decoy"), "decoy");
    EXPECT_FALSE(fs::is_symlink(root + "/bbs/main/MODUSER.DAT"));
    EXPECT_EQ(get("bbs/main/MODUSER.DAT"), "new");
}
