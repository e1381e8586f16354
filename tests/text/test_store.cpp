// The text store on its own: lines, buffers, the kill ring and undo, linked
// without any display, command or file code. The fixture builds the
// records the store works on by hand and installs a port that records what
// the store asks of the layers above.
#include "text/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The port's hooks below capture nothing, so what they record lives at namespace scope, and SetUp
// has to empty it or one test would see another's messages.
std::vector<std::string> reports;
int refusals = 0;
int confirm_answer = TRUE;
std::vector<Buffer *> gone;

class Store : public ::testing::Test {
protected:
    Screen screen{};
    Window win[2]{};

    void SetUp() override
    {
        reports.clear();
        refusals = 0;
        confirm_answer = TRUE;
        gone.clear();
        // Emptied first, so that a hook not set below stays empty instead of keeping an old value.
        textport = {};
        textport.report = [](const char *m) { reports.emplace_back(m); };
        textport.refuse_view = [] { ++refusals; };
        textport.confirm = [](const char *) { return confirm_answer; };
        textport.buffer_gone = [](Buffer *bp) { gone.push_back(bp); };
        kinit();
        Buffer *bp = bfind("t", TRUE, 0);
        ASSERT_NE(bp, nullptr);
        curbp = bp;
        // Two windows of one screen show the buffer; the second is elsewhere.
        for (Window &w : win) {
            w.buffer = bp;
            // The header closes the ring of lines and holds no text. In a new buffer both windows
            // stand on it, which is the end of the text.
            w.top_line = w.point_line = bp->header;
            // Counted by hand because the windows are linked by hand; zotbuf refuses a buffer
            // whose count says it is displayed.
            ++bp->window_count;
        }
        win[0].next = &win[1];
        screen.windows = screen.current = &win[0];
        first_screen = &screen;
        wheadp = curwp = &win[0];
        undo_insert(UNDO_CMND, 0, nullptr);
    }

    void TearDown() override
    {
        // The windows are members of the fixture, so they are unlinked here and not freed.
        first_screen = nullptr;
        wheadp = curwp = nullptr;
        while (bheadp) {
            // A window count would make zotbuf refuse, and the changed flag would make it ask.
            // With both cleared, each pass removes the first buffer, and a failure leaves the loop
            // through the ASSERT.
            bheadp->window_count = 0;
            bheadp->flags &= static_cast<unsigned char>(~BF_CHANGED);
            ASSERT_EQ(zotbuf(bheadp), TRUE);
        }
        curbp = nullptr;
        for (int i = 0; i < 16; ++i)
            next_kill();
        // Dropped last, since zotbuf above still calls buffer_gone.
        textport = {};
    }

    // The buffer's text with "\n" after every line but the last.
    static std::string text()
    {
        // The separator goes before each line but the first, so a buffer with no lines and one
        // with a single empty line both give "".
        std::string s;
        for (Line *lp = curbp->header->next; lp != curbp->header; lp = lp->next) {
            if (lp != curbp->header->next)
                s += '\n';
            s.append(reinterpret_cast<const char *>(ltext(lp)), static_cast<std::size_t>(lp->length));
        }
        return s;
    }
    static void type(const char *s)
    {
        // Edits at the point of curwp in curbp, so both must be set. A failed ASSERT leaves this
        // function only; the calling test runs on.
        for (; *s; ++s)
            ASSERT_EQ(*s == '\n' ? lnewline() : linsert(1, static_cast<unsigned char>(*s)), TRUE);
    }
    // Sets an undo boundary: the edits between two of them are undone together.
    static void step() { undo_insert(UNDO_CMND, 0, nullptr); }
    // A slot is a chain of KBLOCK-byte chunks. Text starts at kskip in the first and ends at kused
    // in the last; a lone chunk takes both limits, so skip 10 and used 14 give 4 bytes.
    static std::string killed()
    {
        std::string s;
        for (KillChunk *kp = kbufh[kill_index]; kp; kp = kp->next) {
            int from = kp == kbufh[kill_index] ? kskip[kill_index] : 0;
            int to = kp == kbufp[kill_index] ? kused[kill_index] : KBLOCK;
            s.append(kp->text + from, static_cast<std::size_t>(to - from));
        }
        return s;
    }
};

TEST_F(Store, InsertBreakAndDeleteKeepEveryWindowOnTheText)
{
    type("hello\nworld");
    EXPECT_EQ(text(), "hello\nworld");
    // The other window sat on the first line; its point is still on it.
    win[1].point_line = curbp->header->next;
    win[1].point_offset = 5;
    curwp->point_line = curbp->header->next;
    curwp->point_offset = 5;
    ASSERT_EQ(ldelete(1, FALSE), TRUE);   // the line break
    EXPECT_EQ(text(), "helloworld");
    // header->next is read again rather than saved before the join, so the check holds whether the
    // first line's record is kept or replaced.
    EXPECT_EQ(win[1].point_line, curbp->header->next);
    EXPECT_EQ(win[1].point_offset, 5);
    EXPECT_TRUE(curbp->flags & BF_CHANGED);
    EXPECT_TRUE(win[1].flags & WF_HARD);  // two windows: both redraw fully
}

TEST_F(Store, DeletionFeedsTheKillRingInReadingOrder)
{
    type("one two\nthree");
    curwp->point_line = curbp->header->next;
    curwp->point_offset = 4;
    ASSERT_EQ(ldelete(4, TRUE), TRUE);       // "two" and the break
    // The kill ring stores a line break as "\r", not "\n".
    EXPECT_EQ(killed(), "two\r");
    // The line now reads "one three", so offset 4 is just behind "one ".
    curwp->point_offset = 4;
    ASSERT_EQ(ldelete(-4, TRUE), TRUE);      // back over "one ", prepended
    EXPECT_EQ(killed(), "one two\r");
    EXPECT_EQ(text(), "three");
}

TEST_F(Store, UndoAndRedoGiveBackTheTextAndTheChangedFlag)
{
    // Must come before the first edit: it marks the empty text as the saved state, which the two
    // undos below return to.
    undo_savepoint(curbp, true);
    type("abc");
    step();
    type("\ndef");
    step();
    ASSERT_EQ(text(), "abc\ndef");
    // One undo takes back four insertions, the break and "def", because no boundary lies between
    // them.
    ASSERT_EQ(undo(FALSE, 1), TRUE);
    EXPECT_EQ(text(), "abc");
    ASSERT_EQ(undo(FALSE, 1), TRUE);
    EXPECT_EQ(text(), "");
    EXPECT_FALSE(curbp->flags & BF_CHANGED) << "back at the text that matched the file";
    ASSERT_EQ(redo(TRUE, 2), TRUE);
    EXPECT_EQ(text(), "abc\ndef");
    EXPECT_TRUE(curbp->flags & BF_CHANGED);
    EXPECT_EQ(redo(FALSE, 1), FALSE);
    // Exactly one report also shows that the undos and redos before it said nothing.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "[Nothing to redo]");
}

TEST_F(Store, ViewModeRefusesThroughThePortBeforeRecording)
{
    type("x");
    step();
    curbp->modes |= MODE_VIEW;
    int undos = curbp->undo_count;
    EXPECT_EQ(linsert(1, 'y'), FALSE);
    EXPECT_EQ(linstr("yz"), FALSE);
    EXPECT_EQ(lnewline(), FALSE);
    EXPECT_EQ(ldelete(-1, FALSE), FALSE);
    EXPECT_EQ(undo(FALSE, 1), FALSE);
    // Five calls, five refusals: linstr refuses the string "yz" once, not once for each byte.
    EXPECT_EQ(refusals, 5);
    EXPECT_EQ(curbp->undo_count, undos);
    EXPECT_EQ(text(), "x");
}

TEST_F(Store, DiscardingAChangedBufferAsksAndDestroyingOneTellsAbove)
{
    Buffer *other = bfind("other", TRUE, 0);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(bfind("other", FALSE, 0), other);
    Buffer *keep = curbp;
    curbp = other;
    Window *w = curwp;
    // This window is in no list and is not counted in the buffer, so text can be typed into
    // `other` while zotbuf still sees it as not displayed.
    Window scratch{};
    scratch.buffer = other;
    scratch.point_line = other->header;
    curwp = &scratch;
    type("text");
    curbp = keep;
    curwp = w;
    confirm_answer = FALSE;
    EXPECT_EQ(bclear(other), FALSE);
    EXPECT_EQ(other->header->next->length, 4);
    confirm_answer = TRUE;
    EXPECT_EQ(zotbuf(other), TRUE);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0], other);
    EXPECT_EQ(bfind("other", FALSE, 0), nullptr);
}

TEST_F(Store, ABufferOnDisplayIsNotDestroyed)
{
    EXPECT_EQ(zotbuf(curbp), FALSE);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "Buffer is being displayed");
}

TEST_F(Store, AnEmptyPortIsSafe)
{
    textport = {};
    curbp->modes |= MODE_VIEW;
    EXPECT_EQ(linsert(1, 'a'), FALSE);
    curbp->modes &= ~MODE_VIEW;
    type("a");
    EXPECT_EQ(text(), "a");
    EXPECT_EQ(zotbuf(curbp), FALSE);   // still displayed; the message just goes nowhere
}

TEST_F(Store, LineNumbersFollowInsertionsAndDeletions)
{
    type("1\n2\n3\n4");
    Line *third = getlineat(curbp, 3);
    ASSERT_EQ(third->length, 1);
    EXPECT_EQ(ltext(third)[0], '3');
    EXPECT_EQ(getlinenum(curbp, third), 3);
    curwp->point_line = curbp->header->next;
    curwp->point_offset = 0;
    ASSERT_EQ(lnewline(), TRUE);
    EXPECT_EQ(getlinenum(curbp, third), 4);
    // There are five lines now, and the header counts as the one after the last.
    EXPECT_EQ(getlinenum(curbp, curbp->header), 6);
}

}  // namespace
