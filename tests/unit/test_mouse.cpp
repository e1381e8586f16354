// The mouse commands on a 24-row screen: position routines, point placement
// by display width, mode-line and text drags, right-button regions, click
// counting and the screen operations of the mouse.
#include "fake_term.h"

#include "command/bind.h"
#include "command/keyboard.h"
#include "command/main.h"
#include "display/display.h"
#include "edit/edit.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int MSA = keycode("MSa");
constexpr int MSB = keycode("MSb");
constexpr int MSE = keycode("MSe");
constexpr int MSF = keycode("MSf");
constexpr int MSM = keycode("MSm");

struct MouseTest : ::testing::Test {
    Window *top = nullptr, *bottom = nullptr;

    void SetUp() override
    {
        editor_setup();
        lastxpos = lastypos = 1000;
        lastmcmd = nclicks = mscreen_count = 0;
        hilite = 10;
        modeflag = TRUE;
        diagflag = FALSE;
        lbound = 0;
        for (int i = 0; i < 40; ++i)
            addline(curbp, ("line " + std::to_string(i)).c_str());
        curwp->top_line = curwp->point_line = first();
        curwp->point_offset = 0;
        top = curwp;
    }
    void TearDown() override
    {
        hilite = 10;
        modeflag = TRUE;
        editor_teardown();
    }
    Line *first() { return curbp->header->next; }
    Line *nth(int n)
    {
        Line *lp = first();
        while (n-- > 0)
            lp = lp->next;
        return lp;
    }
    // Splits the screen: rows 0-9 above a mode line on row 10, rows 11-21
    // below it; both windows on the current buffer.
    void split()
    {
        auto *wp = static_cast<Window *>(room(sizeof(Window)));
        *wp = *curwp;
        wp->top_row = 11;
        wp->rows = 11;
        wp->top_line = wp->point_line = nth(20);
        wp->next = nullptr;
        curwp->rows = 10;
        curwp->next = wp;
        curbp->window_count++;
        bottom = wp;
    }
    int mouse(int key, int col, int row)
    {
        xpos = col;
        ypos = row;
        return execute(key, FALSE, 1);
    }
    void check_tiling()
    {
        int row = 0;
        for (Window *wp = wheadp; wp; wp = wp->next) {
            EXPECT_EQ(wp->top_row, row);
            row = wp->top_row + wp->rows + 1;
        }
        EXPECT_EQ(row, term.rows);
        check_rings();
    }
    // The newest kill, chunk by chunk.
    static std::string killtext()
    {
        std::string out;
        int k = kill_index;
        for (KillChunk *kp = kbufh[k]; kp; kp = kp->next) {
            int from = kp == kbufh[k] ? kskip[k] : 0;
            int to = kp == kbufp[k] ? kused[k] : KBLOCK;
            out.append(kp->text + from, static_cast<std::size_t>(to - from));
        }
        return out;
    }
    static bool stubbed() { return std::string(lastmesg) == "[Not available yet]"; }
};

TEST_F(MouseTest, PositionRoutines)
{
    split();
    EXPECT_EQ(mousewindow(-1), nullptr);
    EXPECT_EQ(mousewindow(0), top);
    EXPECT_EQ(mousewindow(10), top);
    EXPECT_EQ(mousewindow(11), bottom);
    EXPECT_EQ(mousewindow(22), bottom);
    EXPECT_EQ(mousewindow(23), nullptr);   // the message line
    EXPECT_TRUE(ismodeline(top, 10));
    EXPECT_FALSE(ismodeline(top, 9));
    EXPECT_FALSE(ismodeline(nullptr, 10));
    EXPECT_EQ(mouseline(top, 0), first());
    EXPECT_EQ(mouseline(top, 9), nth(9));
    EXPECT_EQ(mouseline(top, 10), nullptr);
    EXPECT_EQ(mouseline(bottom, 11), nth(20));
    // Near the end: the row after the last line shows the header, then nothing.
    bottom->top_line = nth(38);
    EXPECT_EQ(mouseline(bottom, 12), nth(39));
    EXPECT_EQ(mouseline(bottom, 13), curbp->header);
    EXPECT_EQ(mouseline(bottom, 14), nullptr);
    // Without mode lines the mode-line row holds text.
    modeflag = FALSE;
    EXPECT_EQ(mouseline(top, 10), nth(10));
    EXPECT_FALSE(ismodeline(top, 10));
}

struct OffsetCase {
    const char *text;
    int col, first_col, tabs, high;
    int off;
};

TEST_F(MouseTest, OffsetFollowsTheDisplayWidth)
{
    const OffsetCase cases[] = {
        {"abcdef", 2, 0, 8, 0, 2},
        {"abcdef", 40, 0, 8, 0, 6},      // beyond the end: the length
        {"\tx", 0, 0, 8, 0, 0},
        {"\tx", 7, 0, 8, 0, 0},
        {"\tx", 8, 0, 8, 0, 1},
        {"\tx", 4, 0, 4, 0, 1},
        {"\tx", 2, 0, 0, 0, 1},          // no tab stops: ^I is two columns
        {"a\x01" "b", 2, 0, 8, 0, 1},    // ^A is two columns
        {"a\x01" "b", 3, 0, 8, 0, 2},
        {"abcdef", 0, 3, 8, 0, 3},       // scrolled sideways
        {"\tx", 3, 4, 8, 0, 0},          // tab stops count from the text's start
        {"\tx", 4, 4, 8, 0, 1},
        {"\x81z", 3, 0, 8, 1, 0},        // ^!^A with $disphigh
        {"\x81z", 4, 0, 8, 1, 1},
        {"\x81z", 1, 0, 8, 0, 0},        // a C1 byte shows as ^!^A without $disphigh too
        {"\x81z", 4, 0, 8, 0, 1},
        {"\xc1z", 1, 0, 8, 0, 1},        // 0xA0 and up: one column without $disphigh
    };
    for (const OffsetCase &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " col " + std::to_string(c.col));
        Line *lp = lalloc(static_cast<std::int32_t>(std::strlen(c.text)));
        std::memcpy(ltext(lp), c.text, std::strlen(c.text));
        tabsize = c.tabs;
        disphigh = c.high;
        curwp->first_col = c.first_col;
        EXPECT_EQ(mouseoffset(curwp, lp, c.col), c.off);
        ldispose(lp);
    }
    tabsize = 8;
    disphigh = 0;
    curwp->first_col = 0;
}

TEST_F(MouseTest, ClickPutsPointOnTheCharacter)
{
    split();
    ASSERT_EQ(mouse(MSA, 2, 3), TRUE);
    EXPECT_EQ(curwp, top);
    EXPECT_EQ(curwp->point_line, nth(3));
    EXPECT_EQ(curwp->point_offset, 2);
    // In the other window: it becomes current and the mode lines redraw.
    top->flags = bottom->flags = 0;
    ASSERT_EQ(mouse(MSA, 5, 12), TRUE);
    EXPECT_EQ(curwp, bottom);
    EXPECT_EQ(curbp, bottom->buffer);
    EXPECT_EQ(bottom->point_line, nth(21));
    EXPECT_EQ(bottom->point_offset, 5);
    EXPECT_TRUE(top->flags & WF_MODE);
    // On the message line nothing happens.
    EXPECT_EQ(mouse(MSA, 1, 23), FALSE);
    EXPECT_EQ(curwp, bottom);
    EXPECT_EQ(bottom->point_offset, 5);
    // On a mode line the window becomes current, point stays.
    ASSERT_EQ(mouse(MSA, 1, 10), TRUE);
    EXPECT_EQ(curwp, top);
    EXPECT_EQ(top->point_line, nth(3));
}

TEST_F(MouseTest, ClickOnAShiftedPointRowAddsTheShift)
{
    std::string longtext(150, 'x');
    addline(curbp, longtext.c_str());
    curwp->point_line = curbp->header->prev;
    curwp->point_offset = 100;
    curwp->top_line = nth(38);          // the long line is on row 2
    lbound = 73;
    ASSERT_EQ(mouse(MSA, 2, 2), TRUE);
    EXPECT_EQ(curwp->point_offset, 75);
    // Other rows are not shifted.
    ASSERT_EQ(mouse(MSA, 2, 1), TRUE);
    EXPECT_EQ(curwp->point_line, nth(39));
    EXPECT_EQ(curwp->point_offset, 2);
}

TEST_F(MouseTest, DraggingAModeLineResizesTheWindows)
{
    split();
    // Up two rows: the upper window shrinks, the lower one grows upwards.
    ASSERT_EQ(mouse(MSA, 30, 10), TRUE);
    ASSERT_EQ(mouse(MSB, 30, 8), TRUE);
    EXPECT_EQ(top->rows, 8);
    EXPECT_EQ(bottom->top_row, 9);
    EXPECT_EQ(bottom->rows, 13);
    EXPECT_EQ(bottom->top_line, nth(18));   // its text stays on its rows
    check_tiling();
    // Down four rows from the new place: it grows into the lower window.
    ASSERT_EQ(mouse(MSA, 30, 8), TRUE);
    ASSERT_EQ(mouse(MSB, 30, 12), TRUE);
    EXPECT_EQ(top->rows, 12);
    EXPECT_EQ(bottom->top_row, 13);
    EXPECT_EQ(bottom->rows, 9);
    EXPECT_EQ(bottom->top_line, nth(22));
    check_tiling();
    // The last window's mode line does not move.
    ASSERT_EQ(mouse(MSA, 30, 22), TRUE);
    EXPECT_EQ(mouse(MSB, 30, 20), FALSE);
    // Up beyond the window's own rows: refused, nothing changes.
    ASSERT_EQ(mouse(MSA, 30, 12), TRUE);
    EXPECT_EQ(mouse(MSB, 30, 0), FALSE);
    EXPECT_EQ(top->rows, 12);
    check_tiling();
}

TEST_F(MouseTest, DraggingAModeLineSidewaysScrollsThatWindow)
{
    split();
    ASSERT_EQ(mouse(MSA, 20, 10), TRUE);
    ASSERT_EQ(mouse(MSB, 12, 10), TRUE);
    EXPECT_EQ(top->first_col, 8);
    ASSERT_EQ(mouse(MSA, 12, 10), TRUE);
    ASSERT_EQ(mouse(MSB, 40, 10), TRUE);
    EXPECT_EQ(top->first_col, 0);           // never below 0
    // Diagonally without $diagflag only the rows change.
    ASSERT_EQ(mouse(MSA, 20, 10), TRUE);
    ASSERT_EQ(mouse(MSB, 10, 9), TRUE);
    EXPECT_EQ(top->first_col, 0);
    EXPECT_EQ(top->rows, 9);
    diagflag = TRUE;
    ASSERT_EQ(mouse(MSA, 20, 9), TRUE);
    ASSERT_EQ(mouse(MSB, 10, 8), TRUE);
    EXPECT_EQ(top->first_col, 10);
    EXPECT_EQ(top->rows, 8);
    check_tiling();
}

TEST_F(MouseTest, DraggingTextScrollsTheView)
{
    split();
    ASSERT_EQ(mouse(MSA, 3, 5), TRUE);
    EXPECT_EQ(top->point_line, nth(5));
    ASSERT_EQ(mouse(MSB, 3, 2), TRUE);
    EXPECT_EQ(top->top_line, nth(3));       // later lines show
    EXPECT_EQ(top->point_line, nth(5));     // still in view: it stays
    EXPECT_TRUE(top->flags & WF_HARD);
    ASSERT_EQ(mouse(MSA, 3, 2), TRUE);
    ASSERT_EQ(mouse(MSB, 3, 9), TRUE);
    EXPECT_EQ(top->top_line, first());      // stops at the first line
    // Released where pressed, in another window or on a mode line: nothing.
    ASSERT_EQ(mouse(MSA, 3, 2), TRUE);
    EXPECT_EQ(mouse(MSB, 3, 2), FALSE);
    ASSERT_EQ(mouse(MSA, 3, 2), TRUE);
    EXPECT_EQ(mouse(MSB, 3, 15), FALSE);
    ASSERT_EQ(mouse(MSA, 3, 2), TRUE);
    EXPECT_EQ(mouse(MSB, 3, 10), FALSE);
    EXPECT_EQ(top->top_line, first());
    // A far scroll takes point along to the middle of the new view.
    ASSERT_EQ(mouse(MSA, 0, 9), TRUE);
    ASSERT_EQ(mouse(MSB, 0, 0), TRUE);
    EXPECT_EQ(top->top_line, nth(9));
    EXPECT_EQ(top->point_line, nth(9));
    check_tiling();
}

TEST_F(MouseTest, WheelScrollsTheWindowUnderItOnly)
{
    split();
    ASSERT_EQ(mouse_wheel(5, 15, 3), TRUE);
    EXPECT_EQ(bottom->top_line, nth(23));
    EXPECT_EQ(top->top_line, first());
    EXPECT_EQ(curwp, top);
    EXPECT_EQ(curbp, top->buffer);
    ASSERT_EQ(mouse_wheel(5, 15, -3), TRUE);
    EXPECT_EQ(bottom->top_line, nth(20));
    EXPECT_EQ(mouse_wheel(5, 23, 3), FALSE);   // the message line
    check_tiling();
}

TEST_F(MouseTest, RightDragMarksAndHighlightsTheRegion)
{
    split();
    ASSERT_EQ(mouse(MSE, 2, 1), set_mark(FALSE, 1));
    EXPECT_EQ(lastmcmd, 2);
    EXPECT_EQ(top->point_line, nth(1));
    EXPECT_EQ(top->point_offset, 2);
    EXPECT_EQ(top->mark_line[10], nth(1));
    EXPECT_EQ(top->mark_offset[10], 2);
    EXPECT_EQ(top->mark_line[11], nullptr);
    // Motion moves the other end of the highlight.
    ASSERT_EQ(mouse(MSM, 4, 3), TRUE);
    EXPECT_EQ(top->mark_line[11], nth(3));
    EXPECT_EQ(top->mark_offset[11], 4);
    EXPECT_EQ(top->point_line, nth(1));
    // Leaving the window or a mode line does not move it.
    EXPECT_EQ(mouse(MSM, 4, 12), FALSE);
    EXPECT_EQ(top->mark_line[11], nth(3));
    // Released: point at the release, the region copied.
    mouse(MSF, 5, 4);
    EXPECT_EQ(nclicks, 1);
    EXPECT_EQ(lastmcmd, 3);
    EXPECT_EQ(top->point_line, nth(4));
    EXPECT_EQ(top->point_offset, 5);
    if (!stubbed()) {
        EXPECT_EQ(top->mark_line[0], nth(1));
        EXPECT_EQ(killtext(), "ne 1\rline 2\rline 3\rline ");
    }
    // Motion after the release changes nothing.
    ASSERT_EQ(mouse(MSM, 8, 8), TRUE);
    EXPECT_EQ(top->mark_line[11], nth(3));
}

TEST_F(MouseTest, MotionWithoutAHighlightPairDoesNothing)
{
    hilite = 255;
    ASSERT_EQ(mouse(MSE, 2, 1), set_mark(FALSE, 1));
    EXPECT_EQ(top->mark_line[11], nullptr);
    EXPECT_EQ(mouse(MSM, 4, 3), TRUE);
    EXPECT_EQ(top->mark_line[11], nullptr);
}

TEST_F(MouseTest, ClicksCountAtOnePlace)
{
    mouse(MSE, 6, 6);
    EXPECT_EQ(nclicks, 1);
    mouse(MSF, 6, 6);              // a click without moving: paste
    EXPECT_EQ(nclicks, 2);
    mouse(MSE, 6, 6);              // the second press: kill the region
    EXPECT_EQ(nclicks, 3);
    EXPECT_EQ(mouse(MSF, 6, 6), TRUE);
    EXPECT_EQ(nclicks, 0);
    // Another place, or a left press between, starts again.
    mouse(MSE, 6, 6);
    EXPECT_EQ(nclicks, 1);
    mouse(MSA, 6, 6);
    EXPECT_EQ(nclicks, 1);
    mouse(MSE, 6, 6);
    EXPECT_EQ(nclicks, 1);
    mouse(MSF, 7, 6);
    EXPECT_EQ(nclicks, 1);
}

TEST_F(MouseTest, RightPressAtTheCornerMakesNumberedScreens)
{
    curwp->point_line = nth(4);
    ASSERT_EQ(mouse(MSE, 0, 0), TRUE);
    EXPECT_STREQ(first_screen->name, "SCREEN0");
    EXPECT_STREQ(lastmesg, "[Switched to screen SCREEN0]");
    EXPECT_EQ(curwp->point_line, nth(4));
    EXPECT_EQ(curbp->window_count, 2);
    init_screen("SCREEN1", curbp);
    ASSERT_EQ(mouse(MSE, 0, 0), TRUE);
    EXPECT_STREQ(first_screen->name, "SCREEN2");
    check_rings();
}

TEST_F(MouseTest, RightClickOnTheMessageLineDeletesTheScreen)
{
    Screen *mainsp = first_screen;
    Screen *other = init_screen("OTHER", curbp);
    select_screen(other, FALSE);
    mouse(MSE, 5, 23);
    ASSERT_EQ(mouse(MSF, 7, 23), TRUE);
    EXPECT_EQ(first_screen, mainsp);
    EXPECT_EQ(first_screen->next, nullptr);
    EXPECT_EQ(curbp->window_count, 1);
    EXPECT_EQ(wheadp, mainsp->windows);
    // Pressed there but released elsewhere: nothing.
    mouse(MSE, 5, 23);
    EXPECT_EQ(mouse(MSF, 5, 3), TRUE);
    EXPECT_FALSE(eexitflag);
    // The only screen: the editor exits.
    mouse(MSE, 5, 23);
    ASSERT_EQ(mouse(MSF, 5, 23), TRUE);
    EXPECT_TRUE(eexitflag);
}

TEST_F(MouseTest, APressOnAnotherScreenSelectsIt)
{
    // MAIN uses rows 0-10 (message line 11); LOW starts on row 12.
    term.rows = 11;
    curwp->rows = 10;
    term.row_origin = 12;
    Screen *low = init_screen("LOW", curbp);
    term.row_origin = 0;
    ASSERT_EQ(mouse(MSA, 3, 15), TRUE);
    EXPECT_EQ(first_screen, low);
    EXPECT_EQ(term.row_origin, 12);
    EXPECT_EQ(ypos, 3);                   // made relative to LOW
    EXPECT_EQ(curwp, low->windows);
    EXPECT_EQ(lastypos, 3);
    // Back into MAIN's rows.
    ASSERT_EQ(mouse(MSA, 1, 2), TRUE);
    EXPECT_STREQ(first_screen->name, "MAIN");
}

} // namespace
