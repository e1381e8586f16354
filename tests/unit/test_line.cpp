// Line primitives with several windows and marks: every reference must
// keep pointing at the same text.
#include "fake_term.h"

#include "command/main.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Exercises inserting, breaking, joining and deleting text at the current window's point, each
// test between its own editor_setup and editor_teardown. The tests share the editor's globals:
// curwp and curbp say where an edit happens, and the kill blocks receive what it removes. A
// typical test types text, places points and marks by writing their fields directly, runs one
// primitive, then compares the buffer text and the adjusted offsets before calling check_rings.
// The last test runs thousands of random edits on the buffer and on a plain string in step,
// comparing both after every edit.
struct LineTest : ::testing::Test {
    void SetUp() override { editor_setup(); }
    void TearDown() override { editor_teardown(); }

    // A second window on the current buffer (same screen), sharing point.
    Window *second_window()
    {
        // The struct copy gives the new window the current one's buffer, point and marks, so both
        // start out referring to the same line.
        auto *wp = static_cast<Window *>(room(sizeof(Window)));
        *wp = *curwp;
        // Appending this way assumes curwp is the last window on its screen; a window after it
        // would drop out of the list.
        wp->next = nullptr;
        curwp->next = wp;
        // The count has to follow the list by hand, because no editor command made this window.
        curbp->window_count++;
        return wp;
    }
    // A failed ASSERT here returns only from this helper, so the calling test carries on with its
    // next statement.
    void type(const std::string &s) { ASSERT_EQ(linstr(s.c_str()), TRUE); }
    Line *line(int n)
    {
        // Counts from 0 at the line after the header. There is no end check: an n past the last
        // line goes through the header and wraps to the top.
        Line *lp = curbp->header->next;
        while (n-- > 0)
            lp = lp->next;
        return lp;
    }
};

TEST_F(LineTest, EmptyBufferIsOnlyItsHeader)
{
    Line *hp = curbp->header;
    EXPECT_EQ(hp->next, hp);
    EXPECT_EQ(hp->prev, hp);
    EXPECT_EQ(curwp->point_line, hp);
    EXPECT_EQ(curwp->point_offset, 0);
}

TEST_F(LineTest, InsertAtEndMakesLineThenGrowsInPlace)
{
    // The point is on the header, which holds no text, so the first insert must create a line. The
    // next three bytes bring it to 4 of 16, so the same record must survive.
    ASSERT_EQ(linsert(1, 'a'), TRUE);
    Line *lp = curwp->point_line;
    EXPECT_NE(lp, curbp->header);
    EXPECT_EQ(lp->capacity(), 16);
    EXPECT_EQ(curwp->point_offset, 1);
    ASSERT_EQ(linsert(3, 'b'), TRUE);
    EXPECT_EQ(curwp->point_line, lp);   // grew in place
    EXPECT_EQ(buftext(curbp), "abbb");
    EXPECT_TRUE(curbp->flags & BF_CHANGED);
    check_rings();
}

TEST_F(LineTest, RingLinksHoldEveryAddressBelowTheirReach)
{
    // Each group of 16 bits of a link, and all of them at once.
    for (std::uint64_t a : {std::uint64_t{0}, std::uint64_t{0x1000}, std::uint64_t{0xfffc},
                            std::uint64_t{0x10000}, std::uint64_t{0xffff0000}, std::uint64_t{1} << 32,
                            std::uint64_t{0x123456789abc}, std::uint64_t{0x7ffffffff000},
                            LINKREACH - 4}) {
        SCOPED_TRACE(a);
        LineLink link;
        // The pointer is built from a bare number and only stored and read back, never
        // dereferenced.
        link = reinterpret_cast<Line *>(static_cast<std::uintptr_t>(a));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(static_cast<Line *>(link)), a);
    }
}

TEST_F(LineTest, GrowthRoundsToSixteen)
{
    // Sixteen bytes fill the record exactly; the seventeenth forces the step to 32.
    type("0123456789abcdef");
    EXPECT_EQ(curwp->point_line->capacity(), 16);
    ASSERT_EQ(linsert(1, 'x'), TRUE);
    EXPECT_EQ(curwp->point_line->capacity(), 32);
    check_rings();
}

TEST_F(LineTest, OtherWindowPointAndMarkAtInsertionStayBefore)
{
    type("hello");
    Window *other = second_window();
    curwp->point_offset = 2;
    other->point_offset = 2;
    curwp->mark_line[0] = curwp->point_line;
    curwp->mark_offset[0] = 2;
    other->mark_line[1] = curwp->point_line;
    other->mark_offset[1] = 4;
    // The 19 inserted bytes push the mark at 4 to 23, while references exactly at offset 2 stay
    // put; only the current point moves past the text, to 21. The line grows from 5 to 24 bytes,
    // beyond 16, so all references must also follow it to the new record.
    ASSERT_EQ(linstr("0123456789abcdefXYZ"), TRUE);   // forces a new line record
    EXPECT_EQ(buftext(curbp), "he0123456789abcdefXYZllo");
    EXPECT_EQ(curwp->point_offset, 21);
    EXPECT_EQ(other->point_offset, 2);
    EXPECT_EQ(curwp->mark_offset[0], 2);
    EXPECT_EQ(other->mark_offset[1], 23);
    EXPECT_EQ(other->point_line, curwp->point_line);
    EXPECT_EQ(curwp->flags & WF_HARD, WF_HARD);   // two windows: hard redraw
    check_rings();
}

TEST_F(LineTest, BreakAtOffsetZeroInsertsEmptyLineAbove)
{
    type("abc");
    curwp->point_offset = 0;
    Line *old = curwp->point_line;
    // The existing record keeps the text and the empty line goes in before it, so the point needs
    // no change.
    ASSERT_EQ(lnewline(), TRUE);
    EXPECT_EQ(buftext(curbp), "\nabc");
    EXPECT_EQ(curwp->point_line, old);
    EXPECT_EQ(curwp->point_offset, 0);
    check_rings();
}

TEST_F(LineTest, BreakMovesMarksByRule)
{
    type("abcdef");
    Window *other = second_window();
    curwp->point_offset = 3;
    other->point_offset = 1;
    curwp->mark_line[2] = curwp->point_line;
    curwp->mark_offset[2] = 5;
    // Offsets below the break stay on the first line. Those beyond it move to the second, less the
    // break offset: the mark at 5 becomes 5 - 3 = 2.
    ASSERT_EQ(lnewline(), TRUE);
    EXPECT_EQ(buftext(curbp), "abc\ndef");
    EXPECT_EQ(other->point_line, line(0));
    EXPECT_EQ(other->point_offset, 1);
    EXPECT_EQ(curwp->mark_line[2], line(1));
    EXPECT_EQ(curwp->mark_offset[2], 2);
    EXPECT_EQ(curwp->point_line, line(1));
    EXPECT_EQ(curwp->point_offset, 0);
    check_rings();
}

TEST_F(LineTest, ForwardDeleteOverLineEndJoinsAndKills)
{
    type("ab\rcd");
    curwp->point_line = line(0);
    curwp->point_offset = 1;
    // The three units are "b", the line end and "c"; the line end counts as one and is saved in
    // the kill as "\r".
    ASSERT_EQ(ldelete(3, TRUE), TRUE);
    EXPECT_EQ(buftext(curbp), "ad");
    ASSERT_NE(kbufh[kill_index], nullptr);
    EXPECT_EQ(std::string(kbufh[kill_index]->text, static_cast<std::size_t>(kused[kill_index])), "b\rc");
    check_rings();
}

TEST_F(LineTest, BackwardDeleteKeepsKillInReadingOrder)
{
    type("ab\rcd");
    ASSERT_EQ(ldelete(-4, TRUE), TRUE);
    EXPECT_EQ(buftext(curbp), "a");
    int k = kill_index;
    // A backward kill fills its block from the end towards the front, so the text starts at kskip
    // and runs to KBLOCK.
    std::string got(kbufh[k]->text + kskip[k], static_cast<std::size_t>(KBLOCK - kskip[k]));
    EXPECT_EQ(got, "b\rcd");
    check_rings();
}

TEST_F(LineTest, DeleteFixesWindowOnAnotherScreen)
{
    type("0123456789");
    Screen *sp = init_screen("OTHER", curbp);
    ASSERT_NE(sp, nullptr);
    Window *far = sp->windows;
    far->point_line = curwp->point_line;
    far->point_offset = 8;       // on "8"
    curwp->point_offset = 2;
    // The other screen's window is not in the current window list, yet its offset must drop by the
    // 3 bytes removed before it, 8 to 5, to stay on the same character.
    ASSERT_EQ(ldelete(3, FALSE), TRUE);
    EXPECT_EQ(buftext(curbp), "0156789");
    EXPECT_EQ(far->point_offset, 5);
    EXPECT_EQ(lgetc(far->point_line, far->point_offset), '8');
    check_rings();
}

TEST_F(LineTest, BackwardDeleteInsideOtherWindowsPointClamps)
{
    type("0123456789");
    Window *other = second_window();
    other->point_offset = 4;
    curwp->point_offset = 6;
    // Offsets 3 to 5 disappear; the other point, at 4, lies among them and falls back to the start
    // of the gap.
    ASSERT_EQ(ldelete(-3, FALSE), TRUE);
    EXPECT_EQ(buftext(curbp), "0126789");
    EXPECT_EQ(curwp->point_offset, 3);
    EXPECT_EQ(other->point_offset, 3);
    check_rings();
}

TEST_F(LineTest, DeletePastEndsFailsAfterDeletingWhatWasThere)
{
    type("ab");
    curwp->point_offset = 1;
    // Only "b" can go: the break that ends a non-empty last line cannot be deleted, so the call
    // stops there and reports FALSE, with the earlier deletion kept.
    EXPECT_EQ(ldelete(5, FALSE), FALSE);
    EXPECT_EQ(buftext(curbp), "a");
    curwp->point_offset = 1;
    EXPECT_EQ(ldelete(-5, FALSE), FALSE);
    EXPECT_EQ(buftext(curbp), "");
    check_rings();
}

TEST_F(LineTest, JoinLastLine)
{
    type("abc");
    // With no following line to join, this succeeds and changes nothing.
    EXPECT_EQ(ldelnewline(), TRUE);
    EXPECT_EQ(buftext(curbp), "abc");
    ASSERT_EQ(lnewline(), TRUE);     // empty last line
    // Here the point is on the empty last line, which is removed, leaving the point on the header.
    EXPECT_EQ(ldelnewline(), TRUE);
    EXPECT_EQ(buftext(curbp), "abc");
    EXPECT_EQ(curwp->point_line, curbp->header);
    check_rings();
}

TEST_F(LineTest, ViewModeRefusesEveryChange)
{
    type("abc");
    curbp->modes |= MODE_VIEW;
    // Cleared so that the total below counts one beep for each of the four refused calls.
    fake->beeps = 0;
    EXPECT_EQ(linsert(1, 'x'), FALSE);
    EXPECT_EQ(lnewline(), FALSE);
    EXPECT_EQ(ldelete(1, FALSE), FALSE);
    EXPECT_EQ(ldelnewline(), FALSE);
    EXPECT_EQ(buftext(curbp), "abc");
    EXPECT_EQ(fake->beeps, 4);
    EXPECT_STREQ(lastmesg, "[Key illegal in VIEW mode]");
}

TEST_F(LineTest, GetctextCutsAt127)
{
    type(std::string(200, 'q'));
    char buf[NSTRING];
    getctext(buf);
    EXPECT_EQ(std::string(buf), std::string(127, 'q'));
}

TEST_F(LineTest, LinesLongerThan32767Bytes)
{
    std::string big(100000, 'z');
    type(big);
    EXPECT_EQ(curwp->point_line->length, 100000);
    EXPECT_EQ(curwp->point_offset, 100000);
    // The 50000 bytes left still exceed a signed 16-bit length, so both the edit and its result
    // are tested beyond that range.
    ASSERT_EQ(ldelete(-50000, FALSE), TRUE);
    EXPECT_EQ(curwp->point_line->length, 50000);
    check_rings();
}

TEST_F(LineTest, OverwriteKeepsTabUntilLastColumnOfItsStop)
{
    type("\tx");
    curwp->point_offset = 0;
    // The tab still has columns to fill up to its stop, so the character goes in before it and "x"
    // keeps its screen column.
    ASSERT_EQ(lowrite('a'), TRUE);     // byte offset 0: tab kept
    EXPECT_EQ(buftext(curbp), "a\tx");
    check_rings();
}

TEST_F(LineTest, AddlineAppendsWithoutUndoOrChange)
{
    Buffer *bp = bfind("list", TRUE, 0);
    ASSERT_EQ(addline(bp, "one"), TRUE);
    ASSERT_EQ(addline(bp, "two"), TRUE);
    EXPECT_EQ(buftext(bp), "one\ntwo");
    // Appending leaves the buffer's point on the first line, not after the newest one.
    EXPECT_EQ(bp->point_line, bp->header->next);
    EXPECT_FALSE(bp->flags & BF_CHANGED);
    EXPECT_EQ(bp->undo_count, 0);
}

// Random edits against a string model in which every line, the last one
// included, ends with "\n"; the end of the buffer is the model's end.
TEST_F(LineTest, RandomEditsMatchModel)
{
    // The fixed seed repeats the same edits on every run, so a reported step number can be
    // reproduced.
    std::mt19937 rng(12345);
    std::string model;
    std::size_t pos = 0;
    second_window();
    // Unlike buftext, this ends the last line with a newline too, which tells an empty buffer ("")
    // from one empty line ("\n").
    auto text = [&]() {
        std::string t;
        for (Line *lp = curbp->header->next; lp != curbp->header; lp = lp->next) {
            t.append(reinterpret_cast<const char *>(ltext(lp)), static_cast<std::size_t>(lp->length));
            t += '\n';
        }
        return t;
    };
    // Each line counts its length plus one for its break. With the point on the header the loop
    // passes every line and yields the model's size.
    auto point_index = [&]() {
        std::size_t idx = 0;
        for (Line *lp = curbp->header->next; lp != curwp->point_line; lp = lp->next)
            idx += static_cast<std::size_t>(lp->length) + 1;
        return idx + static_cast<std::size_t>(curwp->point_offset);
    };
    for (int step = 0; step < 4000; ++step) {
        bool at_end = pos == model.size();
        int op = static_cast<int>(rng() % 5);
        if (op == 0) {
            int c = 'a' + static_cast<int>(rng() % 26);
            int n = 1 + static_cast<int>(rng() % 20);
            ASSERT_EQ(linsert(n, c), TRUE);
            model.insert(pos, static_cast<std::size_t>(n), static_cast<char>(c));
            // Inserting at the header creates a line, so the model gains its break as well: 3
            // bytes into an empty model give "aaa\n" with pos 3, before the newline.
            if (at_end)
                model.insert(pos + static_cast<std::size_t>(n), 1, '\n');   // a new last line
            pos += static_cast<std::size_t>(n);
        } else if (op == 1) {
            ASSERT_EQ(lnewline(), TRUE);
            model.insert(pos, 1, '\n');
            ++pos;
        } else if (op == 2) {
            long n = 1 + static_cast<long>(rng() % 10);
            int s = ldelete(n, FALSE);
            int want = TRUE;
            for (; n > 0; --n) {
                // The final break is refused only after a non-empty line. From "ab\n" at 1,
                // deleting 5 removes "b" and then stops with FALSE; from "ab\n\n" at 3, the empty
                // last line does go.
                bool last_break = pos + 1 == model.size() && pos > 0 && model[pos - 1] != '\n';
                if (pos == model.size() || last_break) {
                    want = FALSE;
                    break;
                }
                model.erase(pos, 1);
            }
            ASSERT_EQ(s, want) << "step " << step;
        } else if (op == 3) {
            long n = 1 + static_cast<long>(rng() % 10);
            int s = ldelete(-n, FALSE);
            int want = TRUE;
            for (; n > 0; --n) {
                if (pos == 0) {
                    want = FALSE;
                    break;
                }
                // Stepping back over this break uses up one count but deletes nothing: "ab\n" at 3
                // with n = 2 first moves to 2, then erases "b". The size test keeps the index
                // valid when the model is just "\n".
                if (pos == model.size() && model.size() >= 2 && model[model.size() - 2] != '\n') {
                    --pos;     // over the break of a non-empty last line
                    continue;
                }
                model.erase(pos - 1, 1);
                --pos;
            }
            ASSERT_EQ(s, want) << "step " << step;
        } else {
            // The added one makes the end of the buffer a possible target and avoids a modulo by
            // zero when the model is empty.
            std::size_t target = rng() % (model.size() + 1);
            curwp->point_line = curbp->header->next;
            curwp->point_offset = 0;
            for (std::size_t at = 0; at < target; ++at) {
                // At a line's end one step crosses the break; after the last line that lands on
                // the header, matching pos == model.size().
                if (curwp->point_offset == curwp->point_line->length) {
                    curwp->point_line = curwp->point_line->next;
                    curwp->point_offset = 0;
                } else {
                    curwp->point_offset++;
                }
            }
            pos = target;
        }
        ASSERT_EQ(text(), model) << "step " << step;
        ASSERT_EQ(point_index(), pos) << "step " << step;
        check_rings();
        // A fatal failure inside a called helper returns only from that helper, so the loop must
        // check for it to stop.
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

} // namespace
