// Recovery files and files changed on disk: what a write leaves alone in
// the editor, what it never replaces on disk, where it goes, and when a
// file counts as changed behind the editor's back.
#include "fake_term.h"

#include "command/commands.h"
#include "command/main.h"
#include "display/display.h"
#include "display/signals.h"
#include "files/files.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The first bytes of a recovery file's header line. body() checks them and then drops everything
// up to the first newline.
const std::string MAGIC = "\x7f" "kadre-recovery 1 ";

// Each test gets its own directory under /tmp. XDG_STATE_HOME points inside it too, so both places
// a recovery file can go are removed with that one directory.
struct RecoverTest : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        editor_setup();
        // mkdtemp() replaces the six X's in place, so the template has to be a writable array and
        // not a literal.
        char tmpl[] = "/tmp/kadre-recXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
        lterm[0] = 0;
        recover_init();
    }
    void TearDown() override
    {
        // The cleanup runs while the buffers and the directory still exist. The hooks after it are
        // globals that outlive the fixture, so they are put back for whichever test runs next.
        recover_cleanup();
        recover_enabled = FALSE;
        bdiscard = nullptr;
        term_idlehook = nullptr;
        term_idle_ms = 0;
        unsetenv("XDG_STATE_HOME");
        editor_teardown();
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string path(const std::string &name) { return dir + "/" + name; }
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // when put() returns. An existing file is truncated first.
    void put(const std::string &p, const std::string &bytes) { std::ofstream(p, std::ios::binary) << bytes; }
    // A file that is missing reads as an empty string, so tests that care about existence ask
    // access() or stat() as well.
    std::string get(const std::string &p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The text after the header line of a recovery file.
    std::string body(const std::string &p)
    {
        std::string all = get(p);
        EXPECT_EQ(all.compare(0, MAGIC.size(), MAGIC), 0) << p;
        std::size_t nl = all.find('\n');
        return nl == std::string::npos ? "" : all.substr(nl + 1);
    }
    // Sorted, because readdir() promises no order. Dot files are included, since recovery files
    // beside a text start with a dot. A directory that cannot be opened gives an empty list.
    std::vector<std::string> entries(const std::string &d)
    {
        std::vector<std::string> out;
        if (DIR *dp = opendir(d.c_str())) {
            while (dirent *e = readdir(dp))
                if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                    out.push_back(e->d_name);
            closedir(dp);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Reads name into the current buffer and types text at its start.
    void edit(const std::string &name, const std::string &text, const char *typed)
    {
        // The file is written before it is read, so the buffer differs from the disk by exactly
        // the typed bytes. An empty typed leaves the buffer as read.
        put(path(name), text);
        curbp->flags &= static_cast<unsigned char>(~BF_CHANGED);   // no "Discard changes"
        ASSERT_EQ(readin(path(name).c_str(), TRUE), TRUE);
        for (const char *p = typed; *p; ++p)
            ASSERT_EQ(linsert(1, static_cast<unsigned char>(*p)), TRUE);
    }
};

// Takes a snapshot of point, mark, flags, undo history and message, writes the recovery file, and
// compares each of them with the snapshot.
TEST_F(RecoverTest, WritingChangesNothingInTheEditor)
{
    edit("f.txt", "one\ntwo\nthree\nfour\n", "X");
    // Narrowed to the middle lines: the whole text still goes out.
    curwp->point_line = curbp->header->next->next;
    curwp->point_offset = 0;
    // The line after the header is "Xone" and the next is "two", so the region runs from the start
    // of "two" to two bytes into "three".
    curwp->mark_line[0] = curwp->point_line->next;
    curwp->mark_offset[0] = 2;
    ASSERT_EQ(narrow_to_region(FALSE, 1), TRUE);
    // Offsets 1 and 3 differ from each other and from 0, so a write that reset or swapped them
    // would show.
    curwp->point_offset = 1;
    curwp->mark_line[0] = curwp->point_line;
    curwp->mark_offset[0] = 3;
    mlwrite("[before]");
    Line *pl = curwp->point_line, *ml = curwp->mark_line[0];
    unsigned char flags = curbp->flags;
    std::int32_t undos = curbp->undo_count;
    UndoRecord *newest = curbp->undo_head;
    // Copied into a string, because lastmesg is a buffer that a later message would overwrite.
    std::string lastm = lastmesg;

    EXPECT_EQ(recover_all(), TRUE);
    EXPECT_EQ(curwp->point_line, pl);
    EXPECT_EQ(curwp->point_offset, 1);
    EXPECT_EQ(curwp->mark_line[0], ml);
    EXPECT_EQ(curwp->mark_offset[0], 3);
    EXPECT_EQ(curbp->flags, flags);
    EXPECT_EQ(curbp->undo_count, undos);
    EXPECT_EQ(curbp->undo_head, newest);
    EXPECT_EQ(std::string(lastmesg), lastm);

    std::string rec = path(".f.txt.kadre-save");
    EXPECT_EQ(body(rec), "Xone\ntwo\nthree\nfour\n");
    struct stat st;
    ASSERT_EQ(stat(rec.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: the unsaved text is readable
    // by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The full listing also shows that no temporary file stayed behind and that no state directory
    // was made when the file's own directory would do.
    EXPECT_EQ(entries(dir), (std::vector<std::string>{".f.txt.kadre-save", "f.txt"}));
    EXPECT_EQ(get(path("f.txt")), "one\ntwo\nthree\nfour\n");
}

TEST_F(RecoverTest, TextIsWrittenAsASaveWouldWriteIt)
{
    // The buffer then holds an empty line, "a" and "b". Each goes out followed by the two bytes of
    // lterm, which gives three CR LF pairs.
    bytecopy(lterm, "\r\n", NSTRING - 1);
    edit("f.txt", "a\nb\n", "");
    ASSERT_EQ(lnewline(), TRUE);
    EXPECT_EQ(recover_all(), TRUE);
    EXPECT_EQ(body(path(".f.txt.kadre-save")), "\r\na\r\nb\r\n");
    lterm[0] = 0;
}

TEST_F(RecoverTest, SavingDiscardingAndDeletingRemoveIt)
{
    std::string rec = path(".f.txt.kadre-save");
    struct {
        const char *name;
        // Lambdas without captures convert to plain function pointers, so the fixture comes in as
        // an argument instead of being captured.
        int (*act)(RecoverTest &);
    } cases[] = {
        {"save", [](RecoverTest &) { return save_file(FALSE, 1); }},
        {"discard", [](RecoverTest &) {
             curbp->flags &= static_cast<unsigned char>(~BF_CHANGED);
             return bclear(curbp);
         }},
        {"unmark, then the next pass", [](RecoverTest &) {
             // Unmarking is not expected to remove the file by itself. The pass after it finds the
             // buffer unchanged and does so.
             unmark_buffer(FALSE, 1);
             return recover_all();
         }},
        {"exit", [](RecoverTest &) {
             recover_cleanup();
             return TRUE;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        edit("f.txt", "text\n", "Y");
        ASSERT_EQ(recover_all(), TRUE);
        // The file has to exist before the act, or its absence afterwards would prove nothing.
        ASSERT_EQ(access(rec.c_str(), F_OK), 0);
        EXPECT_EQ(c.act(*this), TRUE);
        EXPECT_NE(access(rec.c_str(), F_OK), 0);
    }
}

TEST_F(RecoverTest, TheSameFileInTwoBuffersGetsTwoFiles)
{
    edit("f.txt", "text\n", "A");
    Buffer *first = curbp;
    Buffer *second = bfind("f.txt0", TRUE, 0);
    ASSERT_NE(second, nullptr);
    // readin() fills the current buffer, so the switch has to come before the read.
    ASSERT_EQ(swbuffer(second), TRUE);
    ASSERT_EQ(readin(path("f.txt").c_str(), TRUE), TRUE);
    ASSERT_EQ(linsert(1, 'B'), TRUE);
    // Each keeps its own file, now and on later writes.
    const char *want[2][2] = {{"Atext\n", "Btext\n"}, {"AYtext\n", "Btext\n"}};
    // Which buffer gets which name is left open, so the bodies are sorted before comparing. After
    // pass 0 a Y goes in behind the A, which makes "AYtext". The second buffer is not touched
    // again, yet its file must still hold "Btext".
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(recover_all(), TRUE);
        std::vector<std::string> bodies = {body(path(".f.txt.kadre-save")),
                                           body(path(".f.txt.kadre-save1"))};
        std::sort(bodies.begin(), bodies.end());
        EXPECT_EQ(bodies, (std::vector<std::string>{want[pass][0], want[pass][1]}));
        ASSERT_EQ(swbuffer(first), TRUE);
        ASSERT_EQ(linsert(1, 'Y'), TRUE);
    }
}

TEST_F(RecoverTest, NeverReplacesWhatIsNotARecoveryFile)
{
    std::string rec = path(".f.txt.kadre-save");
    std::string other = path("elsewhere");
    struct {
        const char *name;
        // Puts something in the way before the buffer is edited. The arguments are the fixture,
        // the first recovery name and the path a link points to.
        void (*plant)(RecoverTest &, const std::string &, const std::string &);
    } cases[] = {
        {"a text file", [](RecoverTest &t, const std::string &r, const std::string &) {
             t.put(r, "precious\n");
         }},
        {"a symbolic link", [](RecoverTest &t, const std::string &r, const std::string &o) {
             t.put(o, "precious\n");
             ASSERT_EQ(symlink(o.c_str(), r.c_str()), 0);
         }},
        {"a dangling link", [](RecoverTest &, const std::string &r, const std::string &o) {
             ASSERT_EQ(symlink(o.c_str(), r.c_str()), 0);
         }},
        {"a directory", [](RecoverTest &, const std::string &r, const std::string &) {
             ASSERT_EQ(mkdir(r.c_str(), 0700), 0);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The glob stands outside the quotes so that the shell expands it. It clears the planted
        // entry and the numbered file of the case before, but leaves f.txt.
        std::system(("rm -rf '" + dir + "'/.f.txt* '" + other + "'").c_str());
        c.plant(*this, rec, other);
        struct stat before;
        // lstat() describes a link itself. stat() would follow it, and would fail on the dangling
        // one.
        ASSERT_EQ(lstat(rec.c_str(), &before), 0);
        edit("f.txt", "text\n", "Z");
        EXPECT_EQ(recover_all(), TRUE);
        struct stat after;
        ASSERT_EQ(lstat(rec.c_str(), &after), 0);
        // The same inode shows that nothing was renamed over the planted entry, which a look at
        // its contents could miss.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (S_ISREG(before.st_mode)) {
            EXPECT_EQ(get(rec), "precious\n");
        }
        if (S_ISLNK(before.st_mode)) {
            // The dangling link passes because its target was not created through it. The other
            // link passes because its target still has its text.
            EXPECT_TRUE(access(other.c_str(), F_OK) != 0 || get(other) == "precious\n");
        }
        // The next name beside it took the text instead.
        EXPECT_EQ(body(path(".f.txt.kadre-save1")), "Ztext\n");
        recover_cleanup();
        EXPECT_NE(access(path(".f.txt.kadre-save1").c_str(), F_OK), 0);
        // Cleanup takes away only the file the editor wrote. What was planted is still there.
        EXPECT_EQ(lstat(rec.c_str(), &after), 0);
    }
}

TEST_F(RecoverTest, GoesToTheStateDirectoryWhenTheFilesCannot)
{
    // A buffer without a file, and one whose directory takes no new files.
    Buffer *scratch = bfind("my scratch", TRUE, 0);
    ASSERT_NE(scratch, nullptr);
    swbuffer(scratch);
    ASSERT_EQ(linsert(3, 's'), TRUE);
    Buffer *procbp = bfind("procfile", TRUE, 0);
    swbuffer(procbp);
    // The name is set without reading. /proc accepts no new files, not even from root, so the
    // place beside the file is ruled out.
    bytecopy(procbp->file_name, "/proc/kadre-no-such-file", NFILEN - 1);
    ASSERT_EQ(linsert(2, 'p'), TRUE);
    EXPECT_EQ(recover_all(), TRUE);
    std::string state = dir + "/state/kadre";
    struct stat st;
    ASSERT_EQ(stat(state.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The space becomes %20, and the process id keeps two editors with equally named buffers
    // apart.
    std::string unnamed = "buffer-my%20scratch-" + std::to_string(getpid()) + ".kadre-save";
    // The whole path is encoded, with each slash as %2F, so files of the same name in different
    // directories do not collide.
    EXPECT_EQ(entries(state), (std::vector<std::string>{"%2Fproc%2Fkadre-no-such-file.kadre-save", unnamed}));
    EXPECT_EQ(body(state + "/" + unnamed), "sss\n");
    EXPECT_EQ(body(state + "/%2Fproc%2Fkadre-no-such-file.kadre-save"), "pp\n");
    recover_cleanup();
    EXPECT_EQ(entries(state), std::vector<std::string>{});
}

TEST_F(RecoverTest, LongNamesFitADirectoryEntry)
{
    std::string deep = dir;
    // Spaces take three bytes each once encoded.
    for (int i = 0; i < 5; ++i) {
        // A level adds 41 bytes to the path but 83 once encoded: 3 for the slash, 20 letters and
        // 60 for the spaces. Five levels come to 415, well over the 255 a name may have.
        deep += "/" + std::string(20, static_cast<char>('a' + i)) + std::string(20, ' ');
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    Buffer *bp = bfind("deep", TRUE, 0);
    bytecopy(bp->file_name, (deep + "/file.txt").c_str(), NFILEN - 1);
    char a[PATH_MAX], b[PATH_MAX];
    // A third argument of 1 asks for the encoded name, 0 for the name beside the file. A second
    // argument above 0 is appended as a number.
    ASSERT_EQ(recover_path(bp, 0, 1, a, sizeof a), TRUE);
    ASSERT_EQ(recover_path(bp, 3, 1, b, sizeof b), TRUE);
    const char *base = std::strrchr(a, '/') + 1;
    EXPECT_LE(std::strlen(base), 255u);
    // Makes sure that file_name had room for the long path, since a path cut short would make the
    // test too easy.
    EXPECT_GT(std::strlen(bp->file_name), 220u);
    EXPECT_NE(std::string(base).find("file.txt.kadre-save"), std::string::npos);
    EXPECT_EQ(std::string(b), std::string(a) + "3");
    ASSERT_EQ(recover_path(bp, 0, 0, a, sizeof a), TRUE);
    EXPECT_EQ(std::string(a), deep + "/.file.txt.kadre-save");
}

TEST_F(RecoverTest, ACryptBufferWithoutItsKeyIsNotWritten)
{
    edit("c.txt", "", "secret");
    curbp->modes |= MODE_CRYPT;
    // With no key the text could only go out in the clear, so the buffer is skipped. That is not a
    // failure: recover_all() still returns TRUE.
    curbp->crypt_key[0] = 0;
    EXPECT_EQ(recover_all(), TRUE);
    EXPECT_EQ(entries(dir), std::vector<std::string>{"c.txt"});
}

TEST_F(RecoverTest, FileChangedOnDisk)
{
    struct {
        const char *name;
        void (*change)(RecoverTest &, const std::string &);
        int differs;
    } cases[] = {
        {"untouched", [](RecoverTest &, const std::string &) {}, FALSE},
        {"appended to", [](RecoverTest &t, const std::string &p) { t.put(p, "text\nmore\n"); }, TRUE},
        {"same size, new time", [](RecoverTest &, const std::string &p) {
             // UTIME_OMIT leaves the access time alone. Only the modification time moves, while
             // size and bytes stay the same.
             timespec ts[2] = {{0, UTIME_OMIT}, {1000000, 5}};
             utimensat(AT_FDCWD, p.c_str(), ts, 0);
         }, TRUE},
        {"replaced by a copy", [](RecoverTest &t, const std::string &p) {
             struct stat st;
             stat(p.c_str(), &st);
             t.put(p + ".new", "text\n");
             // The copy gets the bytes and times of the original before it is renamed over it, so
             // size and modification time match and only the file's identity, such as its inode,
             // tells them apart.
             timespec ts[2] = {st.st_atim, st.st_mtim};
             utimensat(AT_FDCWD, (p + ".new").c_str(), ts, 0);
             rename((p + ".new").c_str(), p.c_str());
         }, TRUE},
        {"removed", [](RecoverTest &, const std::string &p) { unlink(p.c_str()); }, FALSE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string p = path("d.txt");
        put(p, "text\n");
        ASSERT_EQ(readin(p.c_str(), TRUE), TRUE);
        c.change(*this, p);
        // A removed file does not count as changed: there is nothing on disk that a save would
        // overwrite.
        EXPECT_EQ(disk_differs(curbp), c.differs);
    }
    // Absent when read, there now.
    std::string p = path("new.txt");
    // Reading a name that does not exist yet still ties the buffer to it, so a file that turns up
    // there later counts as a change.
    readin(p.c_str(), TRUE);
    EXPECT_EQ(disk_differs(curbp), FALSE);
    put(p, "someone else's\n");
    EXPECT_EQ(disk_differs(curbp), TRUE);
}

} // namespace
