// File line I/O and the file commands: the on-disk format, the line
// buffer, the cipher, reading, inserting, finding and the safe save.
#include "fake_term.h"

#include "command/commands.h"
#include "command/main.h"
#include "display/display.h"
#include "edit/edit.h"
#include "files/files.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int CR = 0x0d;

// Each test gets a fresh editor and a directory of its own, made before the test body and removed
// after it. The helpers below build file paths in that directory, write and read raw bytes, and
// queue answers on the fake keyboard.
struct FileTest : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        editor_setup();
        char tmpl[] = "/tmp/kadre-fileXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // An empty lterm makes writeout end lines with a plain newline, which the expected file
        // bytes count on; a test that wants CR LF sets it itself.
        lterm[0] = 0;
        ssave = TRUE;
        clexec = FALSE;
    }
    void TearDown() override
    {
        // These run even when an ASSERT leaves a test early, so a CR LF terminator or the
        // command-line flag does not carry over into the next test.
        lterm[0] = 0;
        clexec = FALSE;
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        editor_teardown();
    }
    std::string path(const char *name) { return dir + "/" + name; }
    void put(const std::string &p, const std::string &bytes)
    {
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before the editor opens the file. An existing file is cut to nothing first.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::string get(const std::string &p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        // An empty file and one that cannot be opened both come back as "", so a test that must
        // tell them apart also looks at entries().
        ss << in.rdbuf();
        return ss.str();
    }
    std::vector<std::string> entries()
    {
        std::vector<std::string> out;
        DIR *d = opendir(dir.c_str());
        while (dirent *e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                out.push_back(e->d_name);
        closedir(d);
        // readdir gives names in no set order; sorting lets tests compare with a fixed list. Such
        // a comparison also catches a temporary file left behind by a save.
        std::sort(out.begin(), out.end());
        return out;
    }
    // The reference reader: it takes a file line by line through ffgetline, without touching the
    // buffer. Each line is copied out of the shared fline before the next call reuses it, with the
    // length from n, so NUL bytes survive.
    std::vector<std::string> readlines(const std::string &p)
    {
        std::vector<std::string> out;
        EXPECT_EQ(ffropen(p.c_str()), FIO_OK);
        std::int32_t n;
        int s;
        while ((s = ffgetline(&n)) == FIO_OK)
            out.emplace_back(fline, static_cast<std::size_t>(n));
        // The loop stops on whatever is not FIO_OK, so this tells a normal end of file from a read
        // error.
        EXPECT_EQ(s, FIO_EOF);
        ffclose();
        return out;
    }
    // Queues an answer and its closing CR for a prompt that comes later. Earlier keys are thrown
    // away, so this must come before any further keys a test pushes, and before the command that
    // reads them.
    void type(const std::string &s)
    {
        fake->keys.clear();
        for (char ch : s)
            fake->keys.push_back(static_cast<unsigned char>(ch));
        fake->keys.push_back(CR);
    }
};

using Lines = std::vector<std::string>;

TEST_F(FileTest, LinesAcrossReadAndStorageBlocksReadWhole)
{
    // Lines ending on, just before and just after the edges of the 1 MB
    // read blocks and of the shared line blocks, CR LF ends split across a
    // read edge, empty lines, a line too long for a shared block and a last
    // line without a newline: the buffer holds exactly the file's lines.
    const std::size_t RB = 1 << 20;
    // lens is a cycle of line lengths, repeated until the text passes 3 MB. With {RB - 1, 5}, the
    // first line and its newline fill exactly 1,048,576 bytes, so the 5-letter line starts on the
    // first byte of the next read block.
    struct Shape { const char *name; std::vector<std::size_t> lens; bool crlf; bool lastnl; };
    std::vector<Shape> shapes = {
        {"short lines", {}, false, true},
        {"CR LF", {}, true, false},
        {"one line to the edge", {RB - 1, 5}, false, true},
        {"newline on the edge", {RB - 1}, false, false},
        {"CR before the edge", {RB - 2, 0, 3}, true, true},
        {"long line", {300000, 1, RB + 7}, false, true},
    };
    // Lengths run from 40 to 339, with an empty line at every 97th place: k = 0 gives 0, k = 1
    // gives 41, k = 97 gives 0 again. The first two shapes start with no lengths and must be
    // filled before the loop below, which would not advance on an empty list.
    for (std::size_t k = 0; k < 3000; ++k)
        shapes[0].lens.push_back(k % 97 == 0 ? 0 : 40 + k % 300);
    shapes[1].lens = shapes[0].lens;
    for (auto &sh : shapes) {
        SCOPED_TRACE(sh.name);
        std::string file, want;
        // The size is tested between whole cycles, so the text may run somewhat past 3 MB. Each
        // line adds at least its newline to want, so want reaches the limit no later than the line
        // count n does.
        for (std::size_t n = 0; n < 3 * RB && want.size() < 3 * RB;) {
            for (std::size_t len : sh.lens) {
                std::string line;
                // The first letter moves on with the line number n, so neighbouring lines of equal
                // length still differ and a swapped or repeated line shows up.
                for (std::size_t j = 0; j < len; ++j)
                    line += static_cast<char>('a' + (n + j) % 26);
                ++n;
                file += line + (sh.crlf ? "\r\n" : "\n");
                want += line + "\n";
            }
        }
        if (!sh.lastnl) {
            file += "tail";
            want += "tail\n";
        }
        // buftext puts a newline between lines but none after the last, so the final one is
        // dropped from the model.
        want.pop_back();
        put(path("edges"), file);
        ASSERT_EQ(readin(path("edges").c_str(), TRUE), TRUE);
        // A plain truth test, since EXPECT_EQ would print both multi-megabyte texts on a failure.
        EXPECT_TRUE(buftext(curbp) == want);
        check_rings();
    }
}

TEST_F(FileTest, ReadingInBulkGivesTheLinesOfThePlainReader)
{
    // Random files of short and long lines, CRs before, inside and after
    // the line ends, NULs, and sizes around the read block: the buffer that
    // readin makes holds exactly the lines ffgetline gives one at a time.
    std::srand(7);
    // Gives 0 to n - 1, so n must be above zero. The fixed seed repeats the same files on each run
    // with the same C library, which makes a failing round reproducible.
    auto pick = [](int n) { return std::rand() % n; };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        // Every fourth round lands within two bytes of one, two or three times 262,144: picks of 1
        // and 0 give 524,288 - 2 = 524,286 bytes. The other rounds stay below 4,000 bytes and may
        // be empty.
        std::size_t target = round % 4 == 0 ? (1u << 18) * (1 + pick(3)) + pick(5) - 2
                                            : static_cast<std::size_t>(pick(4000));
        std::string file;
        while (file.size() < target) {
            int len = pick(10) == 0 ? pick(70000) : pick(90);
            for (int j = 0; j < len; ++j) {
                // About one byte in forty is a CR and one in forty a NUL. A CR that happens to
                // fall last in the line belongs to the line end, just like those added on purpose
                // below.
                int r = pick(40);
                file += r == 0 ? '\r' : r == 1 ? '\0' : static_cast<char>('a' + r % 26);
            }
            for (int crs = pick(6) == 0 ? pick(3) + 1 : 0; crs > 0; --crs)
                file += '\r';
            file += '\n';
        }
        // The cut can fall inside a line, between a CR and its newline, or right after a newline,
        // so the last line takes many forms.
        file.resize(target);
        put(path("r"), file);
        std::vector<std::string> plain = readlines(path("r"));
        std::string want;
        for (const auto &l : plain)
            want += l + "\n";
        // An empty file gives no lines and an empty want, on which pop_back would be undefined.
        if (!want.empty())
            want.pop_back();
        ASSERT_EQ(readin(path("r").c_str(), TRUE), TRUE);
        ASSERT_TRUE(buftext(curbp) == want);
        check_rings();
    }
}

TEST_F(FileTest, LinesCarvedAtBlockEdgesEditLikeAnyOther)
{
    // 4,369 lines of 44 bytes fill a shared block to its last byte, so the
    // next line opens a second block. Then empty lines, the longest line a
    // block takes and the shortest one that gets a record of its own. Each
    // of the edge lines shrinks and grows again past its first length,
    // and the text follows a plain model of the lines.
    const std::size_t fill = (LBLOCKSIZE - 4) / (sizeof(Line) + 44);
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < fill + 3; ++k)
        lines.push_back(std::string(44, static_cast<char>('a' + k % 26)));
    // Taken before the insert: the two empty lines get the next two indexes, so this is the index
    // of the 'L' line, and longest + 1 is that of the 'M' line.
    std::size_t longest = lines.size() + 2;
    // With its Line header the 'L' text makes a record of exactly a quarter block; the 'M' text is
    // one byte over that, which is what puts it outside the shared blocks.
    lines.insert(lines.end(), {"", "", std::string(LBLOCKSIZE / 4 - sizeof(Line), 'L'),
                               std::string(LBLOCKSIZE / 4 - sizeof(Line) + 1, 'M'), "end"});
    std::string file;
    for (const auto &l : lines)
        file += l + "\n";
    put(path("edges"), file);
    std::size_t before = heap_inuse();
    ASSERT_EQ(readin(path("edges").c_str(), TRUE), TRUE);
    // Captures lines by reference, so each call gives the model as the edits so far have left it.
    auto joined = [&] {
        std::string t;
        for (const auto &l : lines)
            t += l + "\n";
        t.pop_back();
        return t;
    };
    ASSERT_TRUE(buftext(curbp) == joined());
    EXPECT_GE(heap_inuse(), before + file.size());       // the blocks are counted
    // Counts from 0 at the first line. The lines form a ring through the header, so n must be
    // below the number of lines or the walk comes round to the header.
    auto nth = [](std::size_t n) {
        Line *lp = curbp->header->next;
        while (n--)
            lp = lp->next;
        return lp;
    };
    EXPECT_EQ(lblock(nth(fill - 1)), lblock(nth(0)));
    EXPECT_NE(lblock(nth(fill)), lblock(nth(0)));        // the next block
    EXPECT_NE(lblock(nth(longest)), nullptr);
    EXPECT_EQ(lblock(nth(longest + 1)), nullptr);        // a record of its own
    for (std::size_t n : {std::size_t{0}, fill - 1, fill, longest - 2, longest, longest + 1,
                          lines.size() - 1}) {
        SCOPED_TRACE(n);
        curwp->point_line = nth(n);
        curwp->point_offset = 0;
        std::string &l = lines[n];
        // A 44-byte line goes to 41 and then to 51, past its first length. An empty line has
        // nothing to cut, so ldelete gets 0 and must still return TRUE, and the line grows from 0
        // to 10.
        std::size_t cut = std::min<std::size_t>(3, l.size());
        ASSERT_EQ(ldelete(static_cast<long>(cut), FALSE), TRUE);
        l.erase(0, cut);
        curwp->point_offset = static_cast<std::int32_t>(l.size());
        ASSERT_EQ(linsert(10, 'z'), TRUE);
        l += std::string(10, 'z');
        // Read through the window's point and not through a pointer kept from before, since a line
        // that outgrows its record can be replaced by a new one.
        ASSERT_EQ(curwp->point_line->length, static_cast<std::int32_t>(l.size()));
        ASSERT_TRUE(buftext(curbp) == joined());
        check_rings();
    }
    // Every block goes back, and is counted back, with its last line.
    curbp->flags &= static_cast<unsigned char>(~BF_CHANGED);
    ASSERT_EQ(bclear(curbp), TRUE);
    // The slack allows for small allocations that stay. One shared block holds over 190,000 bytes
    // of text here, so a single block kept or not counted back would fail this.
    EXPECT_LE(heap_inuse(), before + 4096);
}

TEST_F(FileTest, LinesBeyondTheReachOfALinkAreRefused)
{
    put(path("f"), "abc\ndef\n");
    ASSERT_EQ(readin(path("f").c_str(), TRUE), TRUE);
    curwp->point_line = curbp->header->next;
    curwp->point_offset = 3;
    link_reach = 4096;             // no record lies below this
    struct {
        const char *name;
        int (*edit)();
    } cases[] = {
        {"a line that must grow", [] { return linsert(1, 'x'); }},
        {"a line break", [] { return lnewline(); }},
        {"a join that needs a new line", [] {
             curwp->point_offset = 3;
             return ldelete(1, FALSE);
         }},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The point is set afresh for each case, so that no case depends on where the one before
        // left it.
        curwp->point_line = curbp->header->next;
        curwp->point_offset = 3;
        EXPECT_NE(c.edit(), TRUE);
        EXPECT_EQ(buftext(curbp), "abc\ndef");
        check_rings();
    }
    curbp->flags &= static_cast<unsigned char>(~BF_CHANGED);
    // Running out of room is not a failed read: readin still returns TRUE. The message and
    // BF_TRUNCATED are what tell a caller that the buffer does not hold the whole file.
    EXPECT_EQ(readin(path("f").c_str(), TRUE), TRUE);
    EXPECT_STREQ(lastmesg, "[OUT OF MEMORY, Read 0 line]");
    EXPECT_TRUE(curbp->flags & BF_TRUNCATED);
    EXPECT_EQ(buftext(curbp), "");
    link_reach = LINKREACH;
    // With the normal reach back, the same file reads whole, so the refusals left nothing broken.
    EXPECT_EQ(readin(path("f").c_str(), TRUE), TRUE);
    EXPECT_STREQ(lastmesg, "[Read 2 lines]");
    EXPECT_EQ(buftext(curbp), "abc\ndef");
}

// The rules for a line end: all CRs right before a newline, or at the end of the file, are
// dropped, while a CR inside a line stays. A last line needs no newline. "a\n\r\r" still has a
// second, empty line, whereas "a\n" ends after the first.
TEST_F(FileTest, LineFormat)
{
    const std::string longline(100000, 'L');
    struct {
        const char *name;
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"empty file", "", {}},
        {"one line", "a\n", {"a"}},
        {"no final newline", "a\nb", {"a", "b"}},
        {"CR LF", "a\r\nb", {"a", "b"}},
        {"CR CR LF", "a\r\r\n", {"a"}},
        {"only CRs", "\r\r\nx\n", {"", "x"}},
        {"lone trailing CR", "a\nb\r", {"a", "b"}},
        {"last line of CRs alone", "a\n\r\r", {"a", ""}},
        {"CR inside", "a\rb\n", {"a\rb"}},
        {"empty lines", "\n\n", {"", ""}},
        {"NUL bytes", std::string("\0x\0\n", 4), {std::string("\0x\0", 3)}},
        {"long line", longline + "\nz\n", {longline, "z"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        put(path("f"), c.bytes);
        EXPECT_EQ(readlines(path("f")), c.lines);
    }
}

// The buffer follows the line length both ways: 1,024 bytes after a line of 1,000, and 128 again
// after a line of 2. A pointer into fline is therefore good only until the next ffgetline or
// ffclose.
TEST_F(FileTest, LineBufferGrowsAndShrinks)
{
    put(path("f"), std::string(1000, 'x') + "\nab\n");
    ASSERT_EQ(ffropen(path("f").c_str()), FIO_OK);
    std::int32_t n;
    ASSERT_EQ(ffgetline(&n), FIO_OK);
    EXPECT_EQ(n, 1000);
    EXPECT_EQ(flen, 1024u);
    ASSERT_EQ(ffgetline(&n), FIO_OK);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(flen, 128u);
    EXPECT_EQ(ffgetline(&n), FIO_EOF);
    EXPECT_EQ(ffclose(), FIO_OK);
    EXPECT_EQ(fline, nullptr);
    EXPECT_EQ(ffropen(path("missing").c_str()), FIO_NOFILE);
}

TEST_F(FileTest, ReadMessagesAndWriteBack)
{
    struct {
        const char *bytes, *msg;
        int status;
    } cases[] = {
        {"", "[Read 0 line]", TRUE},
        {"one\n", "[Read 1 line]", TRUE},
        {"a\r\nb", "[Read 2 lines]", TRUE},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.msg);
        put(path("r"), c.bytes);
        EXPECT_EQ(readin(path("r").c_str(), TRUE), c.status);
        EXPECT_STREQ(lastmesg, c.msg);
        EXPECT_STREQ(curbp->file_name, path("r").c_str());
        check_rings();
    }
    // The text left by the last case, "a\r\nb". Writing it back does not restore the CR but adds a
    // final newline the file did not have: the line ends on disk come from lterm, not from the
    // file that was read.
    EXPECT_EQ(buftext(curbp), "a\nb");
    EXPECT_EQ(curwp->point_line, curbp->header->next);
    EXPECT_NE(lblock(curbp->header->next), nullptr);   // carved from a shared block
    EXPECT_EQ(writeout(path("r").c_str(), "w"), TRUE);
    EXPECT_STREQ(lastmesg, "[Wrote 2 lines]");
    EXPECT_EQ(get(path("r")), "a\nb\n");
    std::strcpy(lterm, "\r\n");
    EXPECT_EQ(writeout(path("r").c_str(), "w"), TRUE);
    EXPECT_EQ(get(path("r")), "a\r\nb\r\n");
    // FALSE here does not mean that nothing happened: the buffer is emptied and takes the new
    // name, ready for a first save.
    EXPECT_EQ(readin(path("missing").c_str(), TRUE), FALSE);
    EXPECT_STREQ(lastmesg, "[New file]");
    EXPECT_EQ(buftext(curbp), "");
    EXPECT_STREQ(curbp->file_name, path("missing").c_str());
    EXPECT_FALSE(curbp->modes & MODE_VIEW);
}

TEST_F(FileTest, LongLinesRoundTrip)
{
    std::string bytes;
    // The lengths lie around 128, the small size of the line buffer, and go well past what fits a
    // shared line block. The bytes come back unchanged because the file has no CRs and ends in a
    // newline.
    for (int len : {0, 1, 127, 128, 129, 40000, 70000, 300000})
        bytes += std::string(static_cast<std::size_t>(len), static_cast<char>('a' + len % 26)) + "\n";
    put(path("big"), bytes);
    ASSERT_EQ(readin(path("big").c_str(), TRUE), TRUE);
    EXPECT_STREQ(lastmesg, "[Read 8 lines]");
    ASSERT_EQ(writeout(path("out").c_str(), "w"), TRUE);
    EXPECT_EQ(get(path("out")), bytes);
}

TEST_F(FileTest, ReadingDropsHiddenNarrowedText)
{
    // Stands in for the lines that narrowing hides: a chain hung on narrow_top and ended by a null
    // link. It comes from lalloc because the buffer takes it over and readin disposes of it.
    Line *hidden = lalloc(3);
    std::memcpy(ltext(hidden), "old", 3);
    hidden->next = nullptr;
    curbp->narrow_top = hidden;
    curbp->flags |= BF_NARROWED;
    put(path("r"), "fresh\n");
    ASSERT_EQ(readin(path("r").c_str(), TRUE), TRUE);
    EXPECT_EQ(curbp->narrow_top, nullptr);
    EXPECT_FALSE(curbp->flags & BF_NARROWED);
}

TEST_F(FileTest, ChangedBufferAsksBeforeReading)
{
    linstr("keep");
    put(path("r"), "new\n");
    // A yes-or-no question takes a single key, so no CR follows. 'n' makes readin return FALSE
    // with the old text intact, and 'y' lets the file replace it.
    fake->keys.assign({'n'});
    EXPECT_EQ(readin(path("r").c_str(), TRUE), FALSE);
    EXPECT_STREQ(lastmesg, "Discard changes [y/n]? ");
    EXPECT_EQ(buftext(curbp), "keep");
    fake->keys.assign({'y'});
    EXPECT_EQ(readin(path("r").c_str(), TRUE), TRUE);
    EXPECT_EQ(buftext(curbp), "new");
    EXPECT_FALSE(curbp->flags & BF_CHANGED);
}

TEST_F(FileTest, CipherRoundTrip)
{
    const char raw[] = "Hello, world! ~{}\tTab\0nul \xe9t\xe9";
    // The length comes from the array less its terminator, since the text holds a NUL. For the
    // same reason the line goes in through addline_n with a length.
    std::string text(raw, sizeof raw - 1);
    curbp->modes |= MODE_CRYPT;
    fake->keys.clear();
    for (char ch : std::string("sesame"))
        fake->keys.push_back(ch);
    fake->keys.push_back(CR);
    addline_n(curbp, text.data(), static_cast<std::int32_t>(text.size()));
    addline(curbp, "second line, same key stream");
    ASSERT_EQ(writeout(path("c").c_str(), "w"), TRUE);   // asks for the key
    EXPECT_STRNE(curbp->crypt_key, "sesame");            // kept enciphered
    EXPECT_EQ(std::strlen(curbp->crypt_key), 6u);
    EXPECT_EQ(fake->log.find("sesame"), std::string::npos);   // never echoed

    std::string disk = get(path("c"));
    std::string plain = text + "\nsecond line, same key stream\n";
    ASSERT_EQ(disk.size(), plain.size());
    EXPECT_NE(disk, plain);
    // The cipher changes the printable bytes, 32 to 126, and maps them into that same range.
    // Newlines, tabs, NULs and bytes such as 0xe9 pass unchanged, so an enciphered file keeps its
    // size and can still be split into lines.
    for (std::size_t i = 0; i < plain.size(); ++i) {
        unsigned char p = static_cast<unsigned char>(plain[i]);
        unsigned char d = static_cast<unsigned char>(disk[i]);
        if (p < 32 || p > 126)
            EXPECT_EQ(d, p) << "byte " << i;   // stored as it is
        else
            EXPECT_TRUE(d >= 32 && d <= 126) << "byte " << i;
    }

    Buffer *keep = curbp;
    // Answers the prompt of select_buffer with the name of a second buffer, which then reads the
    // file without help from the first one's text.
    type("other");
    ASSERT_EQ(select_buffer(FALSE, 1), TRUE);
    curbp->modes |= MODE_CRYPT;
    // The stored key is already enciphered, so it is copied as it stands. With a key in place,
    // readin has nothing to ask for.
    bytecopy(curbp->crypt_key, keep->crypt_key, NSTRING - 1);
    ASSERT_EQ(readin(path("c").c_str(), TRUE), TRUE);
    EXPECT_EQ(buftext(curbp), text + "\nsecond line, same key stream");

    // The wrong key gives other text.
    ecrypt(nullptr, 0);
    char wrong[] = "banana";
    // crypt_key holds an enciphered key, so the wrong one is enciphered too, starting from the
    // reset just above. ecrypt works in place, which is why the key is a writable array.
    ecrypt(wrong, 6);
    bytecopy(curbp->crypt_key, wrong, NSTRING - 1);
    ASSERT_EQ(readin(path("c").c_str(), TRUE), TRUE);
    EXPECT_NE(buftext(curbp), text + "\nsecond line, same key stream");
}

// A null pointer with length 0 resets the key stream. Both passes must start from that same state
// to cancel out; without the second reset, the second pass would go on from where the first one
// stopped.
TEST_F(FileTest, CipherIsItsOwnInverse)
{
    char buf[96];
    for (int i = 0; i < 95; ++i)
        buf[i] = static_cast<char>(32 + i);
    buf[95] = 0;
    std::string orig(buf, 95);
    ecrypt(nullptr, 0);
    ecrypt(buf, 95);
    EXPECT_NE(std::string(buf, 95), orig);
    ecrypt(nullptr, 0);
    ecrypt(buf, 95);
    EXPECT_EQ(std::string(buf, 95), orig);
}

TEST_F(FileTest, InsertFile)
{
    put(path("ins"), "one\ntwo\n");
    addline(curbp, "first");
    addline(curbp, "last");
    // New lines go in above the line of the point. Normally the point stays on its own line, here
    // "last"; with yankflag set, as further down, it moves to the first inserted line instead.
    curwp->point_line = curbp->header->next->next;   // on "last"
    type(path("ins"));
    EXPECT_EQ(insert_file(FALSE, 1), TRUE);
    EXPECT_STREQ(lastmesg, "[Inserted 2 lines]");
    EXPECT_EQ(buftext(curbp), "first\none\ntwo\nlast");
    EXPECT_EQ(curwp->point_line, curbp->header->prev);
    EXPECT_TRUE(curbp->flags & BF_CHANGED);
    check_rings();

    yankflag = TRUE;
    curwp->point_line = curbp->header->next;    // on "first"
    type(path("ins"));
    EXPECT_EQ(insert_file(FALSE, 1), TRUE);
    yankflag = FALSE;
    EXPECT_EQ(buftext(curbp), "one\ntwo\nfirst\none\ntwo\nlast");
    EXPECT_EQ(curwp->point_line, curbp->header->next);
    check_rings();

    type(path("none"));
    EXPECT_EQ(insert_file(FALSE, 1), FALSE);
    EXPECT_STREQ(lastmesg, "[No such file]");
    curbp->modes |= MODE_VIEW;
    EXPECT_EQ(insert_file(FALSE, 1), FALSE);
    EXPECT_STREQ(lastmesg, "[Key illegal in VIEW mode]");
}

TEST_F(FileTest, FindFileOldBufferAndUniqueNames)
{
    mkdir(path("d1").c_str(), 0755);
    mkdir(path("d2").c_str(), 0755);
    put(path("d1/x"), "first x\n");
    put(path("d2/x"), "second x\n");
    type(path("d1/x"));
    EXPECT_EQ(find_file(FALSE, 1), TRUE);
    EXPECT_STREQ(curbp->name, "x");
    EXPECT_STREQ(lastmesg, "[Read 1 line]");
    // Kept to show that finding the same path again gives back the very same buffer, not a second
    // one with equal text.
    Buffer *x = curbp;

    type(path("d1/x"));
    EXPECT_EQ(find_file(FALSE, 1), TRUE);
    EXPECT_STREQ(lastmesg, "[Old buffer]");
    EXPECT_EQ(curbp, x);

    type(path("d2/x"));
    // Must follow type(), which empties the queue. The first CR ends the file name; this one
    // accepts "x0", offered because "x" already belongs to the file in d1.
    fake->keys.push_back(CR);    // take the offered name
    EXPECT_EQ(find_file(FALSE, 1), TRUE);
    EXPECT_NE(fake->log.find("Buffer name[x0]: "), std::string::npos);
    EXPECT_STREQ(curbp->name, "x0");
    EXPECT_EQ(buftext(curbp), "second x");

    // From a command line nothing is asked.
    put(path("d2/y"), "y\n");
    // Creates a buffer that occupies the name "y", so getfile has to find another. With clexec set
    // it takes "y0" by itself where the interactive case above had to prompt.
    bfind("y", TRUE, 0);
    clexec = TRUE;
    EXPECT_EQ(getfile(path("d2/y").c_str(), TRUE), TRUE);
    clexec = FALSE;
    EXPECT_STREQ(curbp->name, "y0");
}

TEST_F(FileTest, ReadOnlyFileOpensInViewMode)
{
    put(path("ro"), "text\n");
    chmod(path("ro").c_str(), 0444);
    // mkdtemp makes the directory for its owner alone; the other user needs search permission to
    // reach the file.
    chmod(dir.c_str(), 0755);
    // The write-access test needs a user who is not root: run it as one.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group goes first, because a process that has given up root may no longer change it.
        // Exit code 2 means the switch failed, 1 that a check failed and 0 that all held.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        bool ok = readin(path("ro").c_str(), TRUE) == TRUE && (curbp->modes & MODE_VIEW) &&
                  linsert(1, 'x') == FALSE &&
                  std::strcmp(lastmesg, "[Key illegal in VIEW mode]") == 0;
        bool fresh = readin(path("nothere").c_str(), TRUE) == FALSE;
        // _exit leaves without running the fixture's TearDown, which would delete the directory
        // the parent is still using.
        _exit(ok && fresh ? 0 : 1);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    // A child killed by a signal has no exit code to look at, so a crash is caught here first.
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

TEST_F(FileTest, SaveFileRules)
{
    // This returns TRUE even with no file name set; the name is looked at once there is a change
    // to save.
    EXPECT_EQ(save_file(FALSE, 1), TRUE);            // unchanged: nothing written
    linstr("x");
    EXPECT_EQ(save_file(FALSE, 1), FALSE);
    EXPECT_STREQ(lastmesg, "No file name");
    bytecopy(curbp->file_name, path("s").c_str(), NFILEN - 1);
    // A truncated buffer could replace a longer file with part of its text, so the save asks
    // first. After 'n' the directory is still empty, which shows that the question comes before
    // any file is made.
    curbp->flags |= BF_TRUNCATED;
    fake->keys.assign({'n'});
    EXPECT_EQ(save_file(FALSE, 1), FALSE);
    EXPECT_STREQ(lastmesg, "[Aborted]");
    EXPECT_TRUE(entries().empty());
    fake->keys.assign({'y'});
    EXPECT_EQ(save_file(FALSE, 1), TRUE);
    EXPECT_STREQ(lastmesg, "[Wrote 1 line]");
    EXPECT_FALSE(curbp->flags & BF_CHANGED);
    EXPECT_EQ(get(path("s")), "x\n");
    curbp->flags &= static_cast<unsigned char>(~BF_TRUNCATED);
    // The save above cleared BF_CHANGED, and an unchanged buffer is not written, so it is set
    // again to reach the question about narrowed text.
    curbp->flags |= BF_CHANGED | BF_NARROWED;
    fake->keys.assign({'n'});
    EXPECT_EQ(save_file(FALSE, 1), FALSE);
    EXPECT_NE(fake->log.find("Narrowed Buffer..write it out [y/n]? "), std::string::npos);
    EXPECT_STREQ(lastmesg, "[Aborted]");
    curbp->flags &= static_cast<unsigned char>(~BF_NARROWED);
    curbp->modes |= MODE_VIEW;
    EXPECT_EQ(save_file(FALSE, 1), FALSE);
    EXPECT_STREQ(lastmesg, "[Key illegal in VIEW mode]");
}

TEST_F(FileTest, WriteAndAppendFile)
{
    linstr("abc");
    type(path("w"));
    EXPECT_EQ(write_file(FALSE, 1), TRUE);
    EXPECT_STREQ(curbp->file_name, path("w").c_str());
    EXPECT_FALSE(curbp->flags & BF_CHANGED);
    linsert(1, 'd');
    type(path("w"));
    // Appending adds the whole buffer, not just the new letter: "abc\n" is on disk, the buffer is
    // now "abcd", and the file becomes both lines.
    EXPECT_EQ(append_file(FALSE, 1), TRUE);
    EXPECT_EQ(get(path("w")), "abc\nabcd\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"w"}));
    restflag = TRUE;
    EXPECT_EQ(write_file(FALSE, 1), FALSE);
    restflag = FALSE;
    EXPECT_STREQ(lastmesg, "[That command is RESTRICTED]");
}

TEST_F(FileTest, SafeSaveKeepsModesAndLinks)
{
    for (mode_t mode : {0640, 0600, 0755}) {
        SCOPED_TRACE(mode);
        put(path("m"), "old\n");
        chmod(path("m").c_str(), mode);
        curbp->flags &= static_cast<unsigned char>(~BF_CHANGED);
        bclear(curbp);
        linstr("new");
        EXPECT_EQ(writeout(path("m").c_str(), "w"), TRUE);
        struct stat st;
        ASSERT_EQ(stat(path("m").c_str(), &st), 0);
        // The mask takes in the set-id and sticky bits as well as the permissions. A save that
        // goes through a new file would otherwise leave that file's own default mode.
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(get(path("m")), "new\n");
        EXPECT_EQ(entries(), (std::vector<std::string>{"m"}));   // no temporary left
    }
    if (geteuid() == 0) {   // only root can hand a file to another owner
        ASSERT_EQ(chown(path("m").c_str(), 65534, 65534), 0);
        EXPECT_EQ(writeout(path("m").c_str(), "w"), TRUE);
        struct stat st;
        ASSERT_EQ(stat(path("m").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    mkdir(path("real").c_str(), 0755);
    put(path("real/t"), "old\n");
    // A relative target counts from the link's own directory, not from where the editor runs. The
    // save has to write to real/t and leave the link a link, not put a regular file in its place.
    ASSERT_EQ(symlink("real/t", path("link").c_str()), 0);
    EXPECT_EQ(writeout(path("link").c_str(), "w"), TRUE);
    struct stat lst;
    ASSERT_EQ(lstat(path("link").c_str(), &lst), 0);
    EXPECT_TRUE(S_ISLNK(lst.st_mode));
    EXPECT_EQ(get(path("real/t")), "new\n");
}

// A save that runs out of room (a file-size limit) leaves the old file as
// it was, no temporary file behind, and the buffer changed.
TEST_F(FileTest, FailedSaveKeepsTheOldFile)
{
    // The old file is 5,001 bytes, under the 10,000-byte limit set below. The new text is 2,000
    // lines of 36 letters and a newline, 74,000 bytes, so the write must fail partway.
    std::string old(5000, 'o');
    put(path("f"), old + "\n");
    bclear(curbp);
    for (int i = 0; i < 2000; ++i)
        addline(curbp, "a line of new text that will not fit");
    // Set by hand, because save_file returns TRUE without writing when the buffer is unchanged.
    curbp->flags |= BF_CHANGED;
    bytecopy(curbp->file_name, path("f").c_str(), NFILEN - 1);
    // The safe save runs first, while the old file is still whole. The direct one writes over the
    // file itself, so its old contents are not checked afterwards.
    for (int safe : {TRUE, FALSE}) {
        SCOPED_TRACE(safe);
        ssave = safe;
        // The size limit is set in a child so that it does not bind the test program or the tests
        // that follow.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // By default this signal kills the process at the limit. Ignored, it turns into a
            // failed write, which save_file can report.
            signal(SIGXFSZ, SIG_IGN);
            rlimit rl = {10000, 10000};
            setrlimit(RLIMIT_FSIZE, &rl);
            int s = save_file(FALSE, 1);
            bool ok = s == FALSE && (curbp->flags & BF_CHANGED) &&
                      std::strcmp(lastmesg, "Write I/O error") == 0;
            _exit(ok ? 0 : 1);
        }
        int st = 0;
        waitpid(pid, &st, 0);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
        EXPECT_EQ(entries(), (std::vector<std::string>{"f"}));
        if (safe) {
            EXPECT_EQ(get(path("f")), old + "\n");
        }
    }
    ssave = TRUE;
}

// A new name takes the buffer out of VIEW mode. An empty answer is accepted and clears the name,
// while the abort key, 0x07, returns ABORT.
TEST_F(FileTest, ChangeFileName)
{
    curbp->modes |= MODE_VIEW;
    type("new.txt");
    EXPECT_EQ(change_file_name(FALSE, 1), TRUE);
    EXPECT_STREQ(curbp->file_name, "new.txt");
    EXPECT_FALSE(curbp->modes & MODE_VIEW);
    type("");
    EXPECT_EQ(change_file_name(FALSE, 1), TRUE);
    EXPECT_STREQ(curbp->file_name, "");
    fake->keys.assign({0x07});
    EXPECT_EQ(change_file_name(FALSE, 1), ABORT);
}

TEST_F(FileTest, ShowFilesListsADirectory)
{
    put(path("one"), "");
    mkdir(path("sub").c_str(), 0755);
    type(dir);   // without the final "/"
    EXPECT_EQ(show_files(FALSE, 1), TRUE);
    // FALSE tells bfind not to create the buffer, so a null result means show_files made no list.
    Buffer *bp = bfind("File List", FALSE, 0);
    ASSERT_NE(bp, nullptr);
    EXPECT_TRUE(bp->flags & BF_INVISIBLE);
    std::string text = buftext(bp);
    EXPECT_NE(text.find(dir + "/one"), std::string::npos);
    EXPECT_NE(text.find(dir + "/sub/"), std::string::npos);
    EXPECT_NE(text.find(dir + "/../"), std::string::npos);
}

TEST_F(FileTest, PendingBufferIsReadWhenFirstShown)
{
    put(path("p"), "later\n");
    Buffer *bp = bfind("p", TRUE, 0);
    bytecopy(bp->file_name, path("p").c_str(), NFILEN - 1);
    // An inactive buffer with a file name stands for text not read yet. swbuffer reads the file,
    // marks the buffer active and puts the point on the first line.
    bp->active = FALSE;
    EXPECT_EQ(buftext(bp), "");
    ASSERT_EQ(swbuffer(bp), TRUE);
    EXPECT_EQ(buftext(bp), "later");
    EXPECT_EQ(bp->active, TRUE);
    EXPECT_EQ(curwp->point_line, bp->header->next);
    check_rings();
}

} // namespace

// Reading files that are there but cannot be opened.

namespace {

struct UnopenableFileTest : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        editor_setup();
        char t[] = "/tmp/kqa4-filesXXXXXX";
        dir = mkdtemp(t);
    }
    void TearDown() override
    {
        std::string rm = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(rm.c_str()), 0);
        editor_teardown();
    }
};

// A missing file is new; a name that exists but cannot be opened (here a
// loop of links) is not, and saving the empty buffer over it must ask.
TEST_F(UnopenableFileTest, OnlyAMissingFileIsNew)
{
    std::string loop1 = dir + "/loop1", loop2 = dir + "/loop2";
    // A link may point at a name that does not exist yet, so the loop can be built one link at a
    // time. Opening either name then fails although the name itself exists.
    ASSERT_EQ(symlink(loop2.c_str(), loop1.c_str()), 0);
    ASSERT_EQ(symlink(loop1.c_str(), loop2.c_str()), 0);
    struct Case {
        std::string name;
        const char *msg;
        bool truncated;
    } cases[] = {
        {dir + "/missing", "[New file]", false},
        {dir + "/missing/below", "[New file]", false},
        {loop1, "[Cannot read file]", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All three return FALSE, so the return value alone cannot tell a new file from an
        // unreadable one. BF_TRUNCATED makes the difference, since it is what makes save_file ask
        // before writing.
        EXPECT_EQ(readin(c.name.c_str(), TRUE), FALSE);
        EXPECT_STREQ(lastmesg, c.msg);
        EXPECT_EQ((curbp->flags & BF_TRUNCATED) != 0, c.truncated);
        EXPECT_STREQ(curbp->file_name, c.name.c_str());
    }
}

}  // namespace
