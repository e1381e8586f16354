// Buffer commands and the buffer list: cycling, selecting, renaming,
// deleting, unique names and the "[Buffers]" layout.
#include "fake_term.h"

#include "command/commands.h"
#include "command/main.h"
#include "display/display.h"
#include "files/files.h"
#include "language/language.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the buffer commands against a fake terminal and checks their return values, the buffers
// they leave and the text in lastmesg. The commands read their replies from a key queue, so type
// fills it before each call, with CR ending a reply. For the listing tests, makelist writes the
// list into the buffer blistp and list then reads its lines back, so makelist has to run first.
constexpr int CR = 0x0d;

struct BufferTest : ::testing::Test {
    void SetUp() override { editor_setup(); }
    void TearDown() override
    {
        // A failed ASSERT leaves the test body early, so the setting is put back here, where it
        // runs in either case.
        dispundo = 0;
        editor_teardown();
    }
    // Replaces whatever is still queued. Passing false for enter leaves the reply open, so a test
    // can add its own CR and the keys for a following question.
    void type(const std::string &s, bool enter = true)
    {
        fake->keys.clear();
        for (char ch : s)
            fake->keys.push_back(static_cast<unsigned char>(ch));
        if (enter)
            fake->keys.push_back(CR);
    }
    std::vector<std::string> list()
    {
        std::vector<std::string> out;
        for (Line *lp = blistp->header->next; lp != blistp->header; lp = lp->next)
            out.emplace_back(reinterpret_cast<const char *>(ltext(lp)), static_cast<std::size_t>(lp->length));
        return out;
    }
};

// Creating a buffer under each name forces the next call to find another one. The suffix runs from
// 0 to 9, and once x9 is taken a further digit is added, giving x90 in the twelfth round.
TEST_F(BufferTest, UnqnameSequence)
{
    std::vector<std::string> got;
    for (int i = 0; i < 12; ++i) {
        char name[NBUFN] = "x";
        unqname(name);
        got.push_back(name);
        ASSERT_NE(bfind(name, TRUE, 0), nullptr);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"x", "x0", "x1", "x2", "x3", "x4", "x5", "x6", "x7",
                                             "x8", "x9", "x90"}));
}

// The name already fills its array, so it cannot grow and characters must be replaced instead.
// Changing the last one to a digit yields ten more names at most, so fifteen rounds also reach the
// characters before it.
TEST_F(BufferTest, UnqnameAtFullLengthStaysInBounds)
{
    std::string full(NBUFN - 1, 'n');
    for (int i = 0; i < 15; ++i) {
        char name[NBUFN];
        bytecopy(name, full.c_str(), NBUFN - 1);
        unqname(name);
        ASSERT_EQ(std::strlen(name), static_cast<std::size_t>(NBUFN - 1));
        ASSERT_EQ(bfind(name, FALSE, 0), nullptr);
        ASSERT_NE(bfind(name, TRUE, 0), nullptr);
    }
}

// The name is what follows the last slash, without a ; and the version after it. A path ending in
// a slash gives an empty name, and a long one is cut to NBUFN - 1 characters.
TEST_F(BufferTest, Makename)
{
    struct {
        const char *file, *name;
    } cases[] = {{"a.c", "a.c"}, {"dir/sub/notes.txt", "notes.txt"}, {"dir/x;3", "x"}, {"dir/", ""}};
    for (auto c : cases) {
        char name[NBUFN];
        makename(name, c.file);
        EXPECT_STREQ(name, c.name) << c.file;
    }
    std::string longname(300, 'q');
    char name[NBUFN];
    makename(name, longname.c_str());
    EXPECT_EQ(std::strlen(name), static_cast<std::size_t>(NBUFN - 1));
}

// The size counts one extra character for each line: "int x;" and an empty line make 7 + 1 = 8. In
// the first column @ stands for active, * for changed and # for truncated; pending is not active
// and so has no @.
TEST_F(BufferTest, ListLayout)
{
    Buffer *a = bfind("a.c", TRUE, 0);
    bytecopy(a->file_name, "src/a.c", NFILEN - 1);
    addline(a, "int x;");
    addline(a, "");
    a->flags |= BF_CHANGED | BF_TRUNCATED;
    a->modes = MODE_CMODE | MODE_VIEW;
    Buffer *p = bfind("pending", TRUE, 0);
    p->active = FALSE;
    bytecopy(p->file_name, "pending", NFILEN - 1);
    gmode = MODE_WRAP;
    ASSERT_EQ(makelist(FALSE), TRUE);
    gmode = 0;
    EXPECT_EQ(list(), (std::vector<std::string>{
                          "ACTN   Modes        Size Buffer          File",
                          "---- ----------- ------- --------------- ----",
                          "     W..........         Global Modes",
                          "@*#  .C..V......       8 a.c             src/a.c",
                          "@    ...........       0 main ",
                          "     ...........       0 pending         pending",
                      }));
    // TRUE adds the invisible buffers to the six lines seen above. "[Buffers]" comes first among
    // the names because [ sorts before the small letters.
    ASSERT_EQ(makelist(TRUE), TRUE);
    auto all = list();
    ASSERT_EQ(all.size(), 9u);   // the three list buffers too
    // The list buffer is listed while it is being built: its size varies.
    EXPECT_EQ(all[3].substr(0, 16), "@    ...........");
    EXPECT_EQ(all[3].substr(24), " [Buffers] ");
}

// Values wider than their columns are printed in full and push the rest to the right. The line of
// 12,000,000 characters counts as 12000001, and the access and undo numbers then follow the file
// name with no gap.
TEST_F(BufferTest, ListLongNamesAndNumbers)
{
    std::string bname(NBUFN - 1, 'b');
    std::string fname(NFILEN - 1, 'f');
    Buffer *bp = bfind(bname.c_str(), TRUE, 0);
    bytecopy(bp->file_name, fname.c_str(), NFILEN - 1);
    std::string big(12'000'000, 'z');
    addline_n(bp, big.c_str(), static_cast<std::int32_t>(big.size()));
    dispundo = 1;
    bp->last_access = 1234567;
    bp->undo_count = 123456789;
    ASSERT_EQ(makelist(FALSE), TRUE);
    auto l = list();
    ASSERT_EQ(l.size(), 5u);
    std::string want = "@    ........... 12000001 " + bname + " " + fname + "1234567123456789";
    EXPECT_EQ(l[3], want);
    EXPECT_EQ(l[4].substr(0, 25), "@    ...........       0 ");
    // The text is filled to column 50, then come a 5-wide access column and a 7-wide undo column:
    // 62 in total.
    EXPECT_EQ(l[4].size(), 50u + 5 + 7);   // "main", padded to the undo columns
}

// A count of 0 is refused. Three steps from main go to b1, b2 and back to main, since the
// invisible b3 is not a stop. Switching also moves the window count from the old buffer to the new
// one.
TEST_F(BufferTest, NextBufferCountsVisibleBuffers)
{
    bfind("b1", TRUE, 0);
    bfind("b2", TRUE, 0);
    bfind("b3", TRUE, BF_INVISIBLE);
    EXPECT_EQ(next_buffer(TRUE, 0), FALSE);
    EXPECT_EQ(next_buffer(TRUE, 3), TRUE);   // b1 b2 main (b3 skipped)
    EXPECT_STREQ(curbp->name, "main");
    EXPECT_EQ(next_buffer(FALSE, 7), TRUE);
    EXPECT_STREQ(curbp->name, "b1");
    EXPECT_EQ(curbp->last_access, access_time);
    EXPECT_EQ(curbp->window_count, 1);
    EXPECT_EQ(bfind("main", FALSE, 0)->window_count, 0);
}

TEST_F(BufferTest, NextBufferAloneFails)
{
    EXPECT_EQ(next_buffer(FALSE, 1), FALSE);
    EXPECT_STREQ(curbp->name, "main");
}

// The argument makes the chosen buffer invisible. That leaves main as the one visible buffer, so
// next_buffer has nowhere to go and the list has four lines: two of headings, the global modes and
// main.
TEST_F(BufferTest, SelectBufferWithArgumentHidesIt)
{
    type("hidden");
    EXPECT_EQ(select_buffer(TRUE, 1), TRUE);
    EXPECT_STREQ(curbp->name, "hidden");
    EXPECT_TRUE(curbp->flags & BF_INVISIBLE);
    type("main");
    EXPECT_EQ(select_buffer(FALSE, 1), TRUE);
    EXPECT_EQ(next_buffer(FALSE, 1), FALSE);
    ASSERT_EQ(makelist(FALSE), TRUE);
    EXPECT_EQ(list().size(), 4u);
    fake->keys.assign({0x07});
    EXPECT_EQ(select_buffer(FALSE, 1), ABORT);
}

// A buffer is kept while a window shows it, while it is executing, or when the question about its
// changes is answered with n. After the y the buffer is gone, so bp must not be used again.
TEST_F(BufferTest, DeleteBufferRefusals)
{
    type("main");
    EXPECT_EQ(delete_buffer(FALSE, 1), FALSE);
    EXPECT_STREQ(lastmesg, "Buffer is being displayed");
    Buffer *bp = bfind("busy", TRUE, 0);
    bp->exec_count = 1;
    type("busy");
    EXPECT_EQ(delete_buffer(FALSE, 1), FALSE);
    EXPECT_STREQ(lastmesg, "%Can not kill an executing buffer");
    bp->exec_count = 0;
    addline(bp, "text");
    bp->flags |= BF_CHANGED;
    type("busy", false);
    fake->keys.push_back(CR);
    fake->keys.push_back('n');   // "Discard changes"
    EXPECT_EQ(delete_buffer(FALSE, 1), FALSE);
    ASSERT_EQ(bfind("busy", FALSE, 0), bp);
    EXPECT_EQ(buftext(bp), "text");
    type("busy", false);
    fake->keys.push_back(CR);
    fake->keys.push_back('y');
    EXPECT_EQ(delete_buffer(FALSE, 1), TRUE);
    EXPECT_EQ(bfind("busy", FALSE, 0), nullptr);
}

TEST_F(BufferTest, NameBufferKeepsPlaceAndRefusesDuplicates)
{
    bfind("other", TRUE, 0);
    // The first reply is the name of another buffer, so the prompt comes again and takes zeta.
    type("other", false);
    fake->keys.push_back(CR);
    for (char ch : std::string("zeta"))
        fake->keys.push_back(ch);
    fake->keys.push_back(CR);
    EXPECT_EQ(name_buffer(FALSE, 1), TRUE);
    EXPECT_STREQ(curbp->name, "zeta");
    // Still before "other": the list keeps the order of the old names.
    ASSERT_NE(curbp->next, nullptr);
    EXPECT_STREQ(curbp->next->name, "other");
    fake->keys.assign({CR});
    EXPECT_EQ(name_buffer(FALSE, 1), FALSE);
    EXPECT_STREQ(curbp->name, "zeta");
}

// Besides clearing the flag, the command sets WF_MODE so that the mode line is redrawn without its
// change mark.
TEST_F(BufferTest, UnmarkBuffer)
{
    linsert(1, 'a');
    ASSERT_TRUE(curbp->flags & BF_CHANGED);
    EXPECT_EQ(unmark_buffer(FALSE, 1), TRUE);
    EXPECT_FALSE(curbp->flags & BF_CHANGED);
    EXPECT_TRUE(curwp->flags & WF_MODE);
}

} // namespace

namespace {

// Clearing frees the lines, so point, the top line and the set marks must all move to the header
// or they would refer to freed memory. A mark that was never set stays null. Answering n to the
// question leaves the text as it was.
TEST_F(BufferTest, ClearMovesEveryPositionToTheHeader)
{
    addline(curbp, "one");
    addline(curbp, "two");
    curwp->point_line = curbp->header->next->next;
    curwp->point_offset = 2;
    curwp->top_line = curbp->header->next;
    curwp->mark_line[3] = curbp->header->next;
    curwp->mark_offset[3] = 1;
    curbp->flags |= BF_CHANGED;
    fake->keys.assign({'n'});
    EXPECT_EQ(bclear(curbp), FALSE);
    EXPECT_EQ(buftext(curbp), "one\ntwo");
    fake->keys.assign({'y'});
    EXPECT_EQ(bclear(curbp), TRUE);
    EXPECT_EQ(buftext(curbp), "");
    EXPECT_EQ(curwp->point_line, curbp->header);
    EXPECT_EQ(curwp->point_offset, 0);
    EXPECT_EQ(curwp->top_line, curbp->header);
    EXPECT_EQ(curwp->mark_line[3], curbp->header);
    EXPECT_EQ(curwp->mark_line[4], nullptr);
    check_rings();
}

} // namespace
