// Tags: splitting tags lines (hand-made and as ctags writes them), the
// address forms, the first-character index, and tag-word, re-tag-word and
// back-from-tag-word on a definition in the buffer's own file.
#include "fake_term.h"

#include "command/commands.h"
#include "command/main.h"
#include "files/files.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Checks tag lookup from its parts up to whole jumps: the index slot of a character, the split of
// a tags line into name, file and address, and the parsing of that address. TagTest then writes a
// tags file and a source file into a scratch directory, loads the same source lines into the
// buffer and compares point before and after each command. The tags file and buffer must be ready
// before a tag command runs, and TearDown drops the global tag records. A last test feeds random
// lines to the two parsers.
TEST(TagFormat, Slots)
{
    // The slots run from 0 for the underscore through 1 to 26 for capitals and 27 to 52 for small
    // letters, so 'z' is 27 + 25 = 52. The characters '[' and '`' lie just outside the two letter
    // ranges in ASCII, and 0xe9 tries a byte above 127.
    struct {
        int c, slot;
    } cases[] = {{'_', 0}, {'A', 1}, {'Z', 26}, {'a', 27}, {'z', 52},
                 {'0', -1}, {'!', -1}, {0xe9, -1}, {'[', -1}, {'`', -1}};
    for (auto &c : cases)
        EXPECT_EQ(tagslot(c.c), c.slot) << c.c;
}

TEST(TagFormat, SplitLines)
{
    // A semicolon followed by a double quote ends the address, but the semicolon inside the
    // pattern of "slash" belongs to it. Blanks may stand before the address, as in "old", and may
    // also be part of a file name, as in "my file.c". The lines that must fail lack the tab after
    // the name, or have an empty name, address or file.
    struct Case {
        const char *line;
        int ok;
        const char *name, *file, *addr;
    } cases[] = {
        {"main\ta.c\t/^int main(void)$/;\"\tf\ttyperef:typename:int", TRUE,
         "main", "a.c", "/^int main(void)$/"},
        {"MAXV\ta.c\t/^#define MAXV /;\"\td\tfile:", TRUE, "MAXV", "a.c", "/^#define MAXV /"},
        {"main\ta.c\t7;\"\tf", TRUE, "main", "a.c", "7"},
        {"slash\tdir/b.c\t/^a \\/ b;$/;\"\tv", TRUE, "slash", "dir/b.c", "/^a \\/ b;$/"},
        {"old\tx.c   /^old()$/", TRUE, "old", "x.c", "/^old()$/"},
        {"sp\tmy file.c\t/^sp$/", TRUE, "sp", "my file.c", "/^sp$/"},
        {"back\tb.c\t?^back$?", TRUE, "back", "b.c", "?^back$?"},
        {"notab a.c /^x$/", FALSE, "", "", ""},
        {"\ta.c\t/^x$/", FALSE, "", "", ""},
        {"noaddr\ta.c\t", FALSE, "", "", ""},
        {"nofile\t\t/^x$/", FALSE, "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        TagEntry te;
        ASSERT_EQ(tagsplit(c.line, &te), c.ok);
        // Nothing is expected of the fields after a failed split, so they are not looked at.
        if (!c.ok)
            continue;
        EXPECT_STREQ(te.name, c.name);
        EXPECT_STREQ(te.file, c.file);
        EXPECT_STREQ(te.addr, c.addr);
    }
}

TEST(TagFormat, SplitCutsLongFieldsWithoutOverrun)
{
    std::string line = std::string(400, 'n') + "\t" + std::string(400, 'f') + "\t/^" +
                       std::string(400, 'p') + "$/";
    TagEntry te;
    // Leaves no zero byte in the entry, so each strlen below can stop only at a NUL that tagsplit
    // wrote.
    std::memset(&te, 'x', sizeof te);
    ASSERT_EQ(tagsplit(line.c_str(), &te), TRUE);
    // A field that is too long is cut to fill its array, with the last byte kept for the NUL.
    EXPECT_EQ(std::strlen(te.name), sizeof te.name - 1);
    EXPECT_EQ(std::strlen(te.file), sizeof te.file - 1);
    EXPECT_EQ(std::strlen(te.addr), sizeof te.addr - 1);
}

TEST(TagFormat, Addresses)
{
    // Escapes are undone in the text, and only the last "$" before the closing delimiter is an
    // anchor: "/^cost$5$/" gives "cost$5" with eol set. Without a closing delimiter the start can
    // be anchored but not the end. A pattern leaves lineno at 0.
    struct Case {
        const char *addr;
        long lineno;
        const char *text;
        int bol, eol;
    } cases[] = {
        {"/^int main(void)$/", 0, "int main(void)", TRUE, TRUE},
        {"/^#define MAXV /", 0, "#define MAXV ", TRUE, FALSE},
        {"/^a \\/ b;$/", 0, "a / b;", TRUE, TRUE},
        {"/^x\\\\y$/", 0, "x\\y", TRUE, TRUE},
        {"/^cost$5$/", 0, "cost$5", TRUE, TRUE},
        {"?^back$?", 0, "back", TRUE, TRUE},
        {"/inner/", 0, "inner", FALSE, FALSE},
        {"/^unterminated", 0, "unterminated", TRUE, FALSE},
        {"42", 42, "", FALSE, FALSE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.addr);
        TagAddr ta;
        ASSERT_EQ(tagaddr(c.addr, &ta), TRUE);
        EXPECT_EQ(ta.lineno, c.lineno);
        EXPECT_STREQ(ta.text, c.text);
        EXPECT_EQ(ta.bol, c.bol);
        EXPECT_EQ(ta.eol, c.eol);
    }
    TagAddr ta;
    EXPECT_EQ(tagaddr("", &ta), FALSE);
    EXPECT_EQ(tagaddr("0", &ta), FALSE);
    // A long pattern is cut; its end can then no longer be anchored.
    std::string longp = "/^" + std::string(100, 'q') + "$/";
    ASSERT_EQ(tagaddr(longp.c_str(), &ta), TRUE);
    EXPECT_EQ(std::strlen(ta.text), static_cast<std::size_t>(NPATTEXT));
    EXPECT_FALSE(ta.eol);
}

// The source file of the tag tests, as the buffer holds it.
const std::vector<const char *> source = {
    "#define MAXV 10",                        // 1
    "static int matchword(const char *s);",   // 2: a prototype first
    "static int matchword(const char *s)",    // 3: the definition
    "{",                                      // 4
    "    return s[0] == '/'; /* a/b */",      // 5
    "}",                                      // 6
    "int main(void)",                         // 7
    "{",                                      // 8
    "    return matchword(\"a/b\") + 9abc;", // 9
    "}",                                      // 10
    "use main MAXV slash gone dup",           // 11: words at 4, 9, 14, 20, 25
};

struct TagTest : ::testing::Test {
    std::string dir, oldcwd;
    void SetUp() override
    {
        editor_setup();
        char d[] = "/tmp/ktags-XXXXXX";
        dir = mkdtemp(d);
        char buf[4096];
        oldcwd = getcwd(buf, sizeof buf);
    }
    void TearDown() override
    {
        // The tag records are global, so one left behind would let the next test find the file of
        // this one.
        tags_reset();
        // One test moves into dir, so the old directory is made current before dir is removed.
        ASSERT_EQ(chdir(oldcwd.c_str()), 0);
        EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
        editor_teardown();
    }
    void write(const std::string &name, const std::string &text)
    {
        // Binary mode keeps the byte counts exact, which the index offsets depend on.
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
    }
    // The buffer holds a.c, named fname; point on line, col.
    void load(const std::string &fname)
    {
        // The same lines go to the buffer and to a.c on disk, so both agree. The file is a.c
        // whatever fname says; fname only names the buffer. Placing point is left to at.
        std::string text;
        for (const char *l : source) {
            addline(curbp, l);
            text += l;
            text += "\n";
        }
        write("a.c", text);
        bytecopy(curbp->file_name, fname.c_str(), NFILEN);
    }
    // Lines count from 1. The decrement comes before the test, so at(1, ...) takes no step and
    // at(3, ...) takes two. There is no check against the end, so the line must exist.
    void at(int lineno, int col)
    {
        Line *lp = curbp->header->next;
        while (--lineno > 0)
            lp = lp->next;
        curwp->point_line = lp;
        curwp->point_offset = col;
    }
    // The reverse of at: counts from the first line up to the one that holds point.
    int pointline()
    {
        int n = 1;
        for (Line *lp = curbp->header->next; lp != curwp->point_line; lp = lp->next)
            ++n;
        return n;
    }
    void expect_point(int lineno, int col)
    {
        EXPECT_EQ(pointline(), lineno);
        EXPECT_EQ(curwp->point_offset, col);
    }
    // The entries serve the failing cases too: the pattern of "gone" matches no source line,
    // "matchwordy" only begins like a word in the source, and no name begins with "i". The pattern
    // of "slash" has its slashes escaped.
    void handmade()
    {
        write("tags",
              "!_TAG_FILE_SORTED\t1\t/0=unsorted/\n"
              "MAXV\ta.c\t1;\"\td\n"
              "gone\ta.c\t/^int gone(void)$/\n"
              "main\ta.c\t/^int main(void)$/;\"\tf\n"
              "matchwordy\ta.c\t/^static int matchword(const char *s)$/\n"
              "slash\ta.c\t/^    return s[0] == '\\/'; \\/* a\\/b *\\/$/\n");
    }
};

TEST_F(TagTest, IndexPointsAtTheFirstLineOfEachCharacter)
{
    write("tags", "!_TAG_X\t1\t//\nAb\tf\t1\nAc\tf\t2\n_u\tf\t3\nab\tf\t4\nac\tf\t5\nzz\tf\t6\n");
    load(dir + "/a.c");
    // The lookup depends on the name of the current buffer, so load has to come first.
    TagFile *tp = tagfind();
    ASSERT_NE(tp, nullptr);
    ASSERT_EQ(tagindex(tp), TRUE);
    EXPECT_TRUE(tp->indexed);
    const long lens[] = {13, 7, 7, 7, 7, 7};     // bytes of each line
    // The first line takes 13 bytes and its '!' has no slot. "Ab" therefore starts at 13, and "Ac"
    // at 20 must not replace it. After that "_u" starts at 27, "ab" at 34 and "zz" at 48.
    EXPECT_EQ(tp->index[tagslot('A')], lens[0]);
    EXPECT_EQ(tp->index[tagslot('_')], lens[0] + 2 * lens[1]);
    EXPECT_EQ(tp->index[tagslot('a')], lens[0] + 3 * lens[1]);
    EXPECT_EQ(tp->index[tagslot('z')], lens[0] + 5 * lens[1]);
    int set = 0;
    // A slot that no line begins with holds a negative offset, since 0 would be a valid place in
    // the file. Four different first characters have slots here.
    for (long off : tp->index)
        set += off >= 0;
    EXPECT_EQ(set, 4);
}

TEST_F(TagTest, NoTagsFile)
{
    load(dir + "/a.c");
    at(9, 12);
    EXPECT_EQ(tag_word(FALSE, 1), FALSE);
    EXPECT_STREQ(lastmesg, "[Sorry, can't find any 'tags']");
    EXPECT_EQ(curtp, nullptr);
    EXPECT_EQ(re_tag_word(FALSE, 1), FALSE);
    // Going back with nowhere to go counts as success, unlike asking for a next definition.
    EXPECT_EQ(back_from_tag_word(FALSE, 1), TRUE);
}

TEST_F(TagTest, RecordCannotBeAllocated)
{
    handmade();
    load(dir + "/a.c");
    at(11, 4);
    // A budget of 0 makes the next allocation fail, and -1 lifts the limit again. No half-made
    // record may stay in curtp, or the second tag_word could not start afresh.
    alloc_budget = 0;
    EXPECT_EQ(tag_word(FALSE, 1), FALSE);
    alloc_budget = -1;
    EXPECT_STREQ(lastmesg, "[OUT OF MEMORY]");
    EXPECT_EQ(curtp, nullptr);
    EXPECT_EQ(tag_word(FALSE, 1), TRUE) << lastmesg;   // and works once memory is back
}

TEST_F(TagTest, WordsWithoutAnEntry)
{
    handmade();
    load(dir + "/a.c");
    // The columns lie inside the words, so the whole word must be picked up around point: column
    // 12 is the "a" of "matchword". Point must not move on a failure.
    struct {
        int line, col;
        const char *msg;
    } cases[] = {
        {9, 12, "[No tag entry for 'matchword' found]"},   // only matchwordy exists
        {9, 32, "[No tag entry for '9abc' found]"},       // a digit has no slot
        {7, 0, "[No tag entry for 'int' found]"},         // no line begins with i
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.msg);
        at(c.line, c.col);
        EXPECT_EQ(tag_word(FALSE, 1), FALSE);
        EXPECT_STREQ(lastmesg, c.msg);
        expect_point(c.line, c.col);
        EXPECT_EQ(re_tag_word(FALSE, 1), FALSE);
    }
}

TEST_F(TagTest, DefinitionsInTheSameFileAndBack)
{
    handmade();
    load(dir + "/a.c");
    struct {
        const char *word;
        int line, col;             // where tag-word starts
        int toline, tocol;         // where the definition is
    } cases[] = {
        {"main", 11, 6, 7, 4},     // the defining line, on the word
        {"MAXV", 11, 9, 1, 8},     // a line-number address
        {"slash", 11, 16, 5, 0},   // "\\/" in the pattern; the word is not on the line
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.word);
        at(c.line, c.col);
        EXPECT_EQ(tag_word(FALSE, 1), TRUE) << lastmesg;
        expect_point(c.toline, c.tocol);
        EXPECT_TRUE(thisfile);
        EXPECT_STREQ(curtp->word, c.word);
        EXPECT_EQ(back_from_tag_word(FALSE, 1), TRUE);
        expect_point(c.line, c.col);
        // A second way back does nothing.
        at(3, 0);
        // Point was moved to another line first, so a repeated jump back would show.
        EXPECT_EQ(back_from_tag_word(FALSE, 1), TRUE);
        expect_point(3, 0);
    }
}

TEST_F(TagTest, DefinitionNotPrototype)
{
    write("tags", "matchword\ta.c\t/^static int matchword(const char *s)$/;\"\tf\n");
    load(dir + "/a.c");
    at(9, 14);
    Line *start = curwp->point_line;
    EXPECT_EQ(tag_word(FALSE, 1), TRUE) << lastmesg;
    expect_point(3, 11);
    // The place where tag_word started is also kept in mark 0.
    EXPECT_EQ(curwp->mark_line[0], start);
    EXPECT_EQ(curwp->mark_offset[0], 14);
}

TEST_F(TagTest, PatternNotFoundGoesBack)
{
    handmade();
    load(dir + "/a.c");
    // Only MAGIC is set beforehand. After the failed search MAGIC must still be on and EXACT still
    // off, so any change made for the search has been undone.
    curbp->modes |= MODE_MAGIC;
    at(11, 21);
    EXPECT_EQ(tag_word(FALSE, 1), FALSE);
    EXPECT_STREQ(lastmesg, "[Failed to tag 'gone']");
    EXPECT_EQ(curbp->modes & (MODE_EXACT | MODE_MAGIC), static_cast<unsigned>(MODE_MAGIC));
    expect_point(11, 21);
    EXPECT_EQ(re_tag_word(FALSE, 1), FALSE);
}

TEST_F(TagTest, NextDefinitionsOfTheSameWord)
{
    write("tags", "dup\ta.c\t/^}$/\ndup\ta.c\t/^{$/\ndup\ta.c\t3\ndupe\ta.c\t1\n");
    load(dir + "/a.c");
    at(11, 26);
    ASSERT_EQ(tag_word(FALSE, 1), TRUE) << lastmesg;
    expect_point(6, 0);
    ASSERT_EQ(re_tag_word(FALSE, 1), TRUE) << lastmesg;
    expect_point(4, 0);
    ASSERT_EQ(re_tag_word(FALSE, 1), TRUE) << lastmesg;
    expect_point(3, 0);
    EXPECT_EQ(re_tag_word(FALSE, 1), FALSE);
    EXPECT_STREQ(lastmesg, "[No additional tag entry for 'dup' found]");
    // Back to where tag-word started, then re-tag-word is disabled.
    EXPECT_EQ(back_from_tag_word(FALSE, 1), TRUE);
    expect_point(11, 26);
    EXPECT_EQ(re_tag_word(FALSE, 1), FALSE);
}

TEST_F(TagTest, RewrittenTagsFileIsReadAgain)
{
    handmade();
    load(dir + "/a.c");
    at(11, 4);
    ASSERT_EQ(tag_word(FALSE, 1), TRUE) << lastmesg;
    expect_point(7, 4);
    write("tags.new", "main\ta.c\t10\n");      // as ctags writes it: a new file
    ASSERT_EQ(std::rename((dir + "/tags.new").c_str(), (dir + "/tags").c_str()), 0);
    at(11, 4);
    ASSERT_EQ(tag_word(FALSE, 1), TRUE) << lastmesg;
    expect_point(10, 0);
    EXPECT_EQ(theadp->next, nullptr);              // still one record
}

TEST_F(TagTest, TagsFileInTheCurrentDirectory)
{
    handmade();
    // A buffer name without a directory part makes the lookup use "./", so the tags file has to be
    // in the current directory.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    load("a.c");
    at(11, 4);
    EXPECT_EQ(tag_word(FALSE, 1), TRUE) << lastmesg;
    EXPECT_STREQ(curtp->dir, "./");
    expect_point(7, 4);
}

TEST_F(TagTest, RealCtagsFile)
{
    if (std::system("command -v ctags >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ctags not installed";
    load(dir + "/a.c");
    // The cd happens in the shell that system starts, so the test's own directory stays as it was.
    ASSERT_EQ(std::system(("cd '" + dir + "' && ctags *.c").c_str()), 0);
    struct {
        int line, col, toline, tocol;
    } cases[] = {
        {9, 13, 3, 11},    // matchword: the definition, not the prototype
        {11, 4, 7, 4},     // main
        {11, 12, 1, 8},    // MAXV: a "#define" pattern without its line end
    };
    for (auto &c : cases) {
        at(c.line, c.col);
        EXPECT_EQ(tag_word(FALSE, 1), TRUE) << lastmesg;
        expect_point(c.toline, c.tocol);
        EXPECT_EQ(back_from_tag_word(FALSE, 1), TRUE);
        expect_point(c.line, c.col);
    }
}

}  // namespace

// Malformed tags lines: splitting and address parsing stay inside their
// fixed fields whatever the line holds (checked by the sanitizers).

TEST(TagFormat, RandomLinesStayInsideTheFields)
{
    // The fixed seed gives the same lines in each run, so a failure can be repeated.
    std::mt19937 rng(4);
    // Tabs, slashes and backslashes appear more than once to make them likelier, since a line
    // without a tab is turned down at once.
    const char alphabet[] = "\t\t\t //\\\\^$;\"?0123456789ab\r";
    for (int round = 0; round < 20000; ++round) {
        std::string line;
        // Every fiftieth round allows up to 1999 characters, enough to overfill the fields; the
        // others stay below 60.
        int len = static_cast<int>(rng() % (round % 50 == 0 ? 2000 : 60));
        for (int i = 0; i < len; ++i)
            line += alphabet[rng() % (sizeof alphabet - 1)];
        TagEntry te;
        if (tagsplit(line.c_str(), &te) != TRUE)
            continue;
        EXPECT_LT(std::strlen(te.name), sizeof te.name);
        EXPECT_LT(std::strlen(te.file), sizeof te.file);
        EXPECT_LT(std::strlen(te.addr), sizeof te.addr);
        // Only an address that came out of a successful split is parsed, so tagaddr also sees
        // addresses cut short by tagsplit.
        TagAddr ta;
        if (tagaddr(te.addr, &ta) == TRUE) {
            EXPECT_LE(std::strlen(ta.text), static_cast<std::size_t>(NPATTEXT));
        }
    }
}
