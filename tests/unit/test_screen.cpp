// Screens: list order, selection with each screen's own geometry, the
// screen commands behind their prompts, and the "[Screens]" listing.
#include "fake_term.h"

#include "command/commands.h"
#include "command/main.h"
#include "display/display.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the editor's screen list by calling the screen commands directly and reading back the
// globals they change: first_screen, wheadp, curwp, curbp, term and lastmesg, plus the fake
// terminal's grid and log. Each test runs between editor_setup and editor_teardown and begins with
// one screen, MAIN. The head of the list is the screen in use, so order() also tells which one is
// selected. split() wires windows by hand so that a screen can show several buffers, and lines()
// reads a listing back as strings.
struct ScreenTest : ::testing::Test {
    void SetUp() override { editor_setup(); }
    void TearDown() override { editor_teardown(); }

    std::vector<std::string> order()
    {
        std::vector<std::string> names;
        for (Screen *sp = first_screen; sp; sp = sp->next)
            names.emplace_back(sp->name);
        return names;
    }
    // A window below the current one on buffer bp, taking its lower rows.
    Window *split(Buffer *bp, int toprows)
    {
        auto *wp = static_cast<Window *>(room(sizeof(Window)));
        *wp = *curwp;
        wp->buffer = bp;
        wp->top_line = wp->point_line = bp->header->next;
        wp->point_offset = 0;
        // The extra row is the upper window's mode line. Splitting 22 rows at 10 puts the new
        // window at row 0 + 10 + 1 = 11 with 22 - 10 - 1 = 11 rows. The row count needs the old
        // curwp->rows, so that field is cut down only afterwards.
        wp->top_row = static_cast<unsigned char>(curwp->top_row + toprows + 1);
        wp->rows = static_cast<unsigned char>(curwp->rows - toprows - 1);
        wp->next = curwp->next;
        curwp->next = wp;
        curwp->rows = static_cast<unsigned char>(toprows);
        // Counted by hand because no editor command made this window; deleting its screen counts
        // it down again.
        bp->window_count++;
        return wp;
    }
    std::vector<std::string> lines(Buffer *bp)
    {
        std::vector<std::string> out;
        for (Line *lp = bp->header->next; lp != bp->header; lp = lp->next)
            out.emplace_back(reinterpret_cast<const char *>(ltext(lp)),
                             static_cast<std::size_t>(lp->length));
        return out;
    }
};

TEST_F(ScreenTest, NewScreensAppendAndSelectionMovesToTheHead)
{
    ASSERT_NE(init_screen("B", curbp), nullptr);
    ASSERT_NE(init_screen("C", curbp), nullptr);
    EXPECT_EQ(order(), (std::vector<std::string>{"MAIN", "B", "C"}));
    EXPECT_EQ(curbp->window_count, 3);
    // C moves from the end to the front while MAIN and B keep their relative order.
    ASSERT_EQ(select_screen(lookup_screen("C"), TRUE), TRUE);
    EXPECT_EQ(order(), (std::vector<std::string>{"C", "MAIN", "B"}));
    EXPECT_STREQ(lastmesg, "[Switched to screen C]");
    EXPECT_EQ(wheadp, first_screen->windows);
    EXPECT_EQ(curwp, first_screen->current);
    EXPECT_EQ(select_screen(nullptr, TRUE), FALSE);
    EXPECT_EQ(lookup_screen("c"), nullptr);   // names are exact
}

// Row 22 is the mode line under a window of 22 rows. Its fill tells the state: equal signs for the
// current window, dashes or, with revexist set, blanks for another.
TEST_F(ScreenTest, TheScreenLeftBehindShowsNoCurrentWindow)
{
    Screen *other = init_screen("OTHER", curbp);
    update(TRUE);
    ASSERT_EQ(fake->grid[22].substr(0, 4), "====");
    select_screen(other, FALSE);
    // Pushed out before the switch: the fill of a window that is not current.
    EXPECT_EQ(fake->grid[22].substr(0, 4), revexist ? "    " : "----");
    update(TRUE);
    EXPECT_EQ(fake->grid[22].substr(0, 4), "====");
}

// The last screen comes to the front at each step: MAIN B C becomes C MAIN B, then B C MAIN, then
// MAIN B C. The fourth step starts the round again.
TEST_F(ScreenTest, CycleVisitsTheScreensFromTheLast)
{
    init_screen("B", curbp);
    init_screen("C", curbp);
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(cycle_screens(FALSE, 1), TRUE);
        seen.emplace_back(first_screen->name);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"C", "B", "MAIN", "C"}));
}

TEST_F(ScreenTest, EachScreenKeepsItsWindowsAndGeometry)
{
    Window *mainwp = curwp;
    // SMALL takes the terminal's geometry at its creation, so it must be made before term is
    // altered.
    Screen *small = init_screen("SMALL", curbp);
    // Leave MAIN with a changed geometry of its own.
    term.rows = 20;
    term.cols = 60;
    term.row_origin = 2;
    // Cleared so that the check after the switch proves select_screen set it.
    sgarbf = FALSE;
    ASSERT_EQ(select_screen(small, FALSE), TRUE);
    Screen *mainsp = lookup_screen("MAIN");
    EXPECT_EQ(mainsp->nrow, 20);
    EXPECT_EQ(mainsp->ncol, 60);
    EXPECT_EQ(mainsp->row_org, 2);
    EXPECT_EQ(mainsp->current, mainwp);
    // SMALL was made at 23 rows and 80 columns: they come back.
    EXPECT_EQ(term.rows, 23);
    EXPECT_EQ(term.cols, 80);
    EXPECT_EQ(term.row_origin, 0);
    EXPECT_TRUE(sgarbf);
    EXPECT_EQ(curwp, small->windows);
    EXPECT_EQ(curwp->flags & (WF_HARD | WF_MODE), WF_HARD | WF_MODE);
    sgarbf = FALSE;
    ASSERT_EQ(select_screen(mainsp, FALSE), TRUE);
    EXPECT_EQ(term.rows, 20);
    EXPECT_EQ(term.cols, 60);
    EXPECT_EQ(curwp, mainwp);
    EXPECT_TRUE(sgarbf);
    // The same geometry on both sides: no full redraw.
    small->nrow = 20;
    // With nrow, ncol and row_org all equal to what MAIN leaves in term, the geometry does not
    // change and sgarbf stays clear.
    small->ncol = 60;
    small->row_org = 2;
    sgarbf = FALSE;
    select_screen(small, FALSE);
    EXPECT_FALSE(sgarbf);
}

// An unknown name creates a screen that starts from the current window's buffer and point; a known
// name only selects.
TEST_F(ScreenTest, FindScreenMakesOneOnThePoint)
{
    addline(curbp, "one");
    addline(curbp, "two");
    curwp->point_line = curbp->header->next->next;
    curwp->point_offset = 2;
    ASSERT_EQ(find_named_screen("MAIN"), TRUE);   // the current one: nothing
    EXPECT_EQ(order().size(), 1u);
    ASSERT_EQ(find_named_screen("EDIT"), TRUE);
    EXPECT_EQ(order(), (std::vector<std::string>{"EDIT", "MAIN"}));
    EXPECT_STREQ(lastmesg, "[Switched to screen EDIT]");
    EXPECT_EQ(curbp->window_count, 2);
    EXPECT_EQ(curwp->point_line, curbp->header->next->next);
    EXPECT_EQ(curwp->point_offset, 2);
    EXPECT_EQ(curwp->top_row, 0);
    EXPECT_EQ(curwp->rows, 22);
    ASSERT_EQ(find_named_screen("MAIN"), TRUE);
    EXPECT_EQ(order(), (std::vector<std::string>{"MAIN", "EDIT"}));
    check_rings();
}

// alloc_budget is the number of allocations that may still succeed, and -1 lifts the limit.
// Whichever step fails, the list and the buffer's window count must come out as they were.
TEST_F(ScreenTest, FindScreenOutOfMemoryMakesNothing)
{
    alloc_budget = 1;     // the record, not its name
    EXPECT_EQ(find_named_screen("NEW"), FALSE);
    alloc_budget = 2;     // the record and the name, not the window
    EXPECT_EQ(find_named_screen("NEW"), FALSE);
    alloc_budget = -1;
    EXPECT_EQ(order(), std::vector<std::string>{"MAIN"});
    EXPECT_EQ(curbp->window_count, 1);
}

// When a buffer's last window goes, that window's point and marks must be handed to the buffer.
// The test has one buffer that loses its last window and one that stays shown.
TEST_F(ScreenTest, DeleteScreenRefusesAndHandsPositionsBack)
{
    Buffer *other = bfind("other", TRUE, 0);
    addline(other, "text");
    addline(curbp, "main text");
    init_screen("SIDE", curbp);
    select_screen(lookup_screen("SIDE"), FALSE);
    split(other, 10);
    Window *ow = curwp->next;
    ow->point_offset = 3;
    ow->mark_line[4] = ow->point_line;
    ow->mark_offset[4] = 1;
    select_screen(lookup_screen("MAIN"), FALSE);

    EXPECT_EQ(delete_named_screen("NONE"), FALSE);
    EXPECT_STREQ(lastmesg, "[No such screen]");
    EXPECT_EQ(delete_named_screen("MAIN"), FALSE);
    EXPECT_STREQ(lastmesg, "%Can't delete current screen");

    curwp->point_line = curbp->header->next;
    curwp->point_offset = 4;
    ASSERT_EQ(delete_named_screen("SIDE"), TRUE);
    EXPECT_EQ(order(), std::vector<std::string>{"MAIN"});
    EXPECT_EQ(first_screen->windows, curwp);
    // "other" lost its last window: its position is saved in it.
    EXPECT_EQ(other->window_count, 0);
    EXPECT_EQ(other->point_offset, 3);
    EXPECT_EQ(other->mark_line[4], other->header->next);
    EXPECT_EQ(other->mark_offset[4], 1);
    // "main" is still shown: its saved position is left alone.
    EXPECT_EQ(curbp->window_count, 1);
    EXPECT_EQ(curwp->point_offset, 4);
    check_rings();
}

TEST_F(ScreenTest, RenameKeepsNamesUniqueAndSurvivesNoMemory)
{
    init_screen("OTHER", curbp);
    EXPECT_EQ(rename_current_screen("OTHER"), FALSE);
    EXPECT_STREQ(lastmesg, "[Screen name already in use]");
    EXPECT_EQ(rename_current_screen("MAIN"), FALSE);
    alloc_budget = 0;
    // The new name cannot be allocated, so the old one must still be in place.
    EXPECT_EQ(rename_current_screen("WORK"), FALSE);
    alloc_budget = -1;
    EXPECT_STREQ(first_screen->name, "MAIN");
    ASSERT_EQ(rename_current_screen("WORK"), TRUE);
    EXPECT_EQ(order(), (std::vector<std::string>{"WORK", "OTHER"}));
    EXPECT_EQ(lookup_screen("MAIN"), nullptr);
}

TEST_F(ScreenTest, ListLayout)
{
    // The name has 19 characters and the field 15, so the listing shows only a-name-of-twent and
    // runs straight into main.
    init_screen("a-name-of-twenty-ch", curbp);
    // A screen whose windows show many buffers wraps onto 15-blank lines.
    Screen *many = init_screen("MANY", curbp);
    select_screen(many, FALSE);
    const char *bnames[] = {"alpha-buffer", "beta-buffer", "gamma-buffer", "delta-buffer",
                            "epsilon-buffer", "zeta-buffer"};
    for (const char *bn : bnames) {
        Buffer *bp = bfind(bn, TRUE, 0);
        split(bp, curwp->rows / 2);
        // Moving on to the new window makes the next split come after it, which keeps the buffers
        // in the order of bnames in the window list.
        curwp = curwp->next;
        curbp = curwp->buffer;
    }
    first_screen->current = curwp;
    ASSERT_EQ(make_slist(), TRUE);
    // The MANY line is 70 wide after delta-buffer; a blank and epsilon-buffer would make it 85,
    // past the limit of 78, so the name opens a new line.
    std::vector<std::string> want = {
        "Screen         Buffers",
        "------         -------",
        "MANY           main alpha-buffer beta-buffer gamma-buffer delta-buffer",
        "               epsilon-buffer zeta-buffer",
        "MAIN           main",
        "a-name-of-twentmain",      // cut to the field, the name follows
    };
    EXPECT_EQ(lines(slistp), want);
    for (const std::string &l : lines(slistp))
        EXPECT_LE(l.size(), 78u);
    EXPECT_EQ(slistp->flags & BF_CHANGED, 0);
    // Rebuilding replaces the old list.
    ASSERT_EQ(make_slist(), TRUE);
    EXPECT_EQ(lines(slistp), want);
}

// Killing the buffer must clear slistp, or the next listing would work through a stale pointer;
// make_slist then creates the buffer again with its flags.
TEST_F(ScreenTest, ListComesBackAfterItsBufferWasKilled)
{
    ASSERT_EQ(zotbuf(slistp), TRUE);
    ASSERT_EQ(slistp, nullptr);
    ASSERT_EQ(make_slist(), TRUE);
    ASSERT_NE(slistp, nullptr);
    EXPECT_STREQ(slistp->name, "[Screens]");
    EXPECT_TRUE(slistp->flags & BF_INVISIBLE);
    EXPECT_EQ(lines(slistp).back(), "MAIN           main");
}

TEST_F(ScreenTest, ListTakesBufferNamesLongerThanALine)
{
    std::string longname(120, 'x');
    Buffer *bp = bfind(longname.c_str(), TRUE, 0);
    split(bp, 5);
    ASSERT_EQ(make_slist(), TRUE);
    std::vector<std::string> got = lines(slistp);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[2], "MAIN           main");
    // The name stays in one piece, giving a line of 15 + 120 = 135 characters.
    EXPECT_EQ(got[3], std::string(15, ' ') + longname);
}

TEST_F(ScreenTest, RefreshPaintsEveryScreenAndKeepsTheOrder)
{
    init_screen("B", curbp);
    init_screen("C", curbp);
    fake->log.clear();
    ASSERT_EQ(refresh_screen(first_screen), TRUE);
    EXPECT_EQ(order(), (std::vector<std::string>{"MAIN", "B", "C"}));
    EXPECT_NE(fake->log.find("<cl>"), std::string::npos);
    EXPECT_EQ(curwp, first_screen->windows);
    // The terminal is cleared first; what it showed must come back.
    addline(curbp, "hello");
    // Every screen shows the same: only the clear makes rows differ.
    for_each_window([](Window *wp) {
        wp->top_line = wp->point_line = wp->buffer->header->next;
        wp->flags |= WF_HARD;
    });
    update(TRUE);
    // Establishes that the row was painted beforehand; the check after the refresh then shows that
    // it was painted again after the clear.
    ASSERT_EQ(fake->grid[0].substr(0, 5), "hello");
    refresh_screen(first_screen);
    EXPECT_EQ(fake->grid[0].substr(0, 5), "hello");
    EXPECT_NE(fake->grid[22].find("Kadrel"), std::string::npos);
    // With bit 0x02 of $gflags nothing is redrawn.
    gflags |= 0x02;
    fake->log.clear();
    refresh_screen(first_screen);
    EXPECT_EQ(fake->log, "");
}

TEST_F(ScreenTest, NewScreenForABufferIsSilentAndFoundAgain)
{
    Buffer *bp = bfind("notes.txt", TRUE, 0);
    // A message to look for afterwards: if the switch announced itself, lastmesg would differ.
    mlwrite("before");
    ASSERT_EQ(newscreen_for(bp), TRUE);
    EXPECT_STREQ(first_screen->name, "notes.txt");
    EXPECT_EQ(curwp->buffer, bp);
    EXPECT_EQ(curbp, bp);
    EXPECT_EQ(bp->window_count, 1);
    EXPECT_STREQ(lastmesg, "before");
    select_screen(lookup_screen("MAIN"), FALSE);
    // The name is already in the list, so the screen is selected and no second window is counted
    // on the buffer.
    ASSERT_EQ(newscreen_for(bp), TRUE);
    EXPECT_EQ(order(), (std::vector<std::string>{"notes.txt", "MAIN"}));
    EXPECT_EQ(bp->window_count, 1);
}

} // namespace
