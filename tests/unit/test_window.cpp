// Windows: the tiling of the screen through split, delete, grow, shrink
// and screen-size changes; selection; the view; wpopup.
#include "edit_helpers.h"

#include <vector>

namespace {

// Fixture for the window tests. SetUp gives each test one window on a buffer of 100 numbered
// lines, so a test can name a line by its number and compare it with a window's top or point.
// TearDown puts the screen back.
struct WindowTest : EditTest {
    void SetUp() override
    {
        editor_setup(25);   // 24 rows for windows: one window of 23 text rows
        // These settings are globals, so they are set anew before each test; GrowAndShrink changes
        // modeflag and the popup test changes popflag.
        yankflag = 0;
        popflag = 1;
        modeflag = 1;
        overlap = 2;
        lastmesg[0] = 0;
        swindow = nullptr;
        std::string t;
        for (int i = 0; i < 100; ++i)
            t += "line " + std::to_string(i) + (i < 99 ? "\n" : "");
        load(t, 0, 0);
    }
    void TearDown() override
    {
        // ScreenSize changes these fields of the global term. They go back to the full terminal
        // before the base class tears down, so a smaller screen can't reach the next test.
        term.rows = term.max_rows;
        term.cols = term.max_cols;
        term.row_origin = term.col_origin = 0;
        EditTest::TearDown();
    }
    // The windows tile the rows above the message line, in list order,
    // and every window is counted in its buffer.
    void check_tiling()
    {
        // A failed ASSERT returns only from this helper: the test that called it goes on to its
        // next statement.
        ASSERT_EQ(wheadp, first_screen->windows);
        int row = 0;
        bool has_current = false;
        for (Window *wp = wheadp; wp; wp = wp->next) {
            ASSERT_EQ(wp->top_row, row);
            // The one added row is the mode line. Two windows of 11 text rows give 12 + 12 = 24,
            // which must equal term.rows.
            row += wp->rows + 1;
            has_current |= wp == curwp;
        }
        ASSERT_EQ(row, term.rows);
        ASSERT_TRUE(has_current);
        ASSERT_EQ(curbp, curwp->buffer);
        int count = 0;
        for_each_window([&](Window *wp) { count += wp->buffer == curbp; });
        ASSERT_EQ(count, curbp->window_count);
        check_rings();
    }
    // Steps back up to n lines from lp. The header sits before the first line, so the walk ends
    // there when fewer than n lines are left, instead of going round the ring.
    Line *lines_before(Line *lp, int n)
    {
        while (n-- > 0 && lp->prev != curbp->header)
            lp = lp->prev;
        return lp;
    }
    // Text rows of each window from top to bottom, without mode lines. The numbers add up to
    // term.rows less the number of windows: 23, 11 + 11, or 5 + 5 + 11 on 24 rows.
    std::vector<int> rows()
    {
        std::vector<int> v;
        for (Window *wp = wheadp; wp; wp = wp->next)
            v.push_back(wp->rows);
        return v;
    }
};

TEST_F(WindowTest, SplitPlacesTheCurrentWindow)
{
    ASSERT_EQ(curwp->rows, 23);
    struct { int point_line; int f, n; bool current_on_top; } cases[] = {
        {2, FALSE, 1, true}, {15, FALSE, 1, false}, {15, TRUE, 1, true}, {2, TRUE, 2, false},
    };
    for (auto &c : cases) {
        ASSERT_EQ(run(delete_other_windows), TRUE);
        curwp->top_line = line(0);
        at(c.point_line, 0);
        EXPECT_EQ(run(split_current_window, c.f, c.n), TRUE);
        EXPECT_EQ(rows(), (std::vector<int>{11, 11}));
        EXPECT_EQ(curwp == wheadp, c.current_on_top) << c.point_line << " " << c.n;
        EXPECT_EQ(wheadp->next->point_line, wheadp->point_line);
        EXPECT_EQ(curbp->window_count, 2);
        check_tiling();
    }
    // The lower window starts below the upper one's text.
    ASSERT_EQ(run(delete_other_windows), TRUE);
    curwp->top_line = line(0);
    at(15, 0);
    run(split_current_window);
    EXPECT_EQ(curwp->top_line, line(12));
    EXPECT_EQ(wheadp->top_line, line(12));
}

TEST_F(WindowTest, SplitTooSmallAndOutOfMemory)
{
    // Rows and term.rows are changed together to keep 2 + 1 = 3. One more mode line would leave a
    // single text row for two windows, so the split must be refused.
    curwp->rows = 2;
    term.rows = 3;
    EXPECT_EQ(run(split_current_window), FALSE);
    EXPECT_EQ(msg(), "Cannot split a 2 line window");
    curwp->rows = 23;
    term.rows = 24;
    undo_zot(curbp);                  // no history left to give up
    alloc_budget = 0;
    EXPECT_EQ(run(split_current_window), FALSE);
    // The limit is lifted before the checks, which may allocate themselves. The failed split must
    // leave one window, still counted once in its buffer.
    alloc_budget = -1;
    EXPECT_EQ(msg(), "%Out of memory");
    EXPECT_EQ(wheadp->next, nullptr);
    check_tiling();
}

TEST_F(WindowTest, DeleteGivesRowsToTheRightNeighbour)
{
    run(split_current_window);      // 11 / 11
    run(split_current_window);      // current (top) split: 5 / 5 / 11
    EXPECT_EQ(rows(), (std::vector<int>{5, 5, 11}));
    check_tiling();
    Window *top = wheadp, *mid = top->next, *bottom = mid->next;
    // curwp and curbp are set by hand and must agree. Further down only curwp is set, because all
    // three windows show the same buffer.
    curwp = top;
    curbp = top->buffer;
    EXPECT_EQ(run(delete_window), TRUE);   // the top window: its rows go below
    EXPECT_EQ(curwp, mid);
    // The neighbour gains the rows and the mode line of the deleted window: 5 + 1 + 5 = 11. The
    // next delete gives 11 + 1 + 11 = 23.
    EXPECT_EQ(rows(), (std::vector<int>{11, 11}));
    check_tiling();
    curwp = bottom;
    EXPECT_EQ(run(delete_window), TRUE);   // any other: to the window above
    EXPECT_EQ(curwp, mid);
    EXPECT_EQ(rows(), (std::vector<int>{23}));
    check_tiling();
    EXPECT_EQ(run(delete_window), FALSE);
    EXPECT_EQ(msg(), "Can not delete this window");
}

TEST_F(WindowTest, DeletedWindowHandsItsPointToTheBuffer)
{
    Buffer *other = bfind("other", TRUE, 0);
    run(split_current_window);
    Window *low = wheadp->next;
    curwp = low;
    swbuffer(other);
    ASSERT_EQ(linstr("text"), TRUE);
    set_mark(FALSE, 0);
    run(delete_window);
    // No window shows the buffer any more, so its own fields must keep point and mark. Offset 4 is
    // the end of "text", where the insertion left point.
    EXPECT_EQ(other->window_count, 0);
    EXPECT_EQ(other->point_line, other->header->next);
    EXPECT_EQ(other->point_offset, 4);
    EXPECT_EQ(other->mark_line[0], other->header->next);
    check_tiling();
}

TEST_F(WindowTest, SelectWindows)
{
    run(split_current_window);
    run(split_current_window);
    Window *w1 = wheadp, *w3 = w1->next->next;
    // A negative argument counts from the bottom, so -1 is the third of the three windows.
    EXPECT_EQ(run(next_window, TRUE, -1), TRUE);
    EXPECT_EQ(curwp, w3);
    EXPECT_EQ(run(next_window), TRUE);     // wraps to the first
    EXPECT_EQ(curwp, w1);
    EXPECT_EQ(run(previous_window), TRUE);
    EXPECT_EQ(curwp, w3);
    EXPECT_EQ(run(next_window, TRUE, 2), TRUE);
    EXPECT_EQ(curwp, w1->next);
    EXPECT_EQ(getcwnum(), 2);
    EXPECT_EQ(gettwnum(), 3);
    // With three windows the valid numbers are 1 to 3 and -1 to -3; these values lie just outside,
    // and 0 names no window.
    for (int bad : {0, 4, -4}) {
        EXPECT_EQ(run(next_window, TRUE, bad), FALSE);
        EXPECT_EQ(msg(), "Window number out of range");
    }
    EXPECT_EQ(run(previous_window, TRUE, 1), TRUE);   // -1: the last
    EXPECT_EQ(curwp, w3);
    EXPECT_TRUE(w1->flags & WF_MODE);

    run(save_window);
    run(next_window, TRUE, 1);
    EXPECT_EQ(run(restore_window), TRUE);
    EXPECT_EQ(curwp, w3);
    // The saved window is now gone from the list, so restoring must report that and not make it
    // current.
    run(delete_window);
    EXPECT_EQ(run(restore_window), FALSE);
    EXPECT_EQ(msg(), "[No such window exists]");
    check_tiling();
}

TEST_F(WindowTest, GrowAndShrink)
{
    EXPECT_EQ(run(grow_window, TRUE, 1), FALSE);
    EXPECT_EQ(msg(), "Only one window");
    run(split_current_window);       // 11 / 11, current on top
    // Rows only pass between neighbours, so the sum stays 22: 11 + 3 = 14 and 11 - 3 = 8.
    EXPECT_EQ(run(grow_window, TRUE, 3), TRUE);
    EXPECT_EQ(rows(), (std::vector<int>{14, 8}));
    check_tiling();
    EXPECT_EQ(run(grow_window, TRUE, 8), FALSE);   // would leave no text row
    EXPECT_EQ(msg(), "Impossible change");
    EXPECT_EQ(rows(), (std::vector<int>{14, 8}));
    // Refused for the same reason from the other side: the current window itself would have no
    // text row left.
    EXPECT_EQ(run(shrink_window, TRUE, 14), FALSE);
    EXPECT_EQ(run(grow_window, TRUE, -4), TRUE);   // a negative grow shrinks
    EXPECT_EQ(rows(), (std::vector<int>{10, 12}));
    check_tiling();
    // The last window takes its rows from the window above.
    run(next_window);
    Line *top = curwp->top_line;
    EXPECT_EQ(run(grow_window, TRUE, 2), TRUE);
    EXPECT_EQ(rows(), (std::vector<int>{8, 14}));
    // The window grew upwards by two rows, so its top line goes back two lines and the text below
    // stays where it was on the screen. lines_before allows for a top line near the start of the
    // buffer.
    EXPECT_EQ(curwp->top_line, lines_before(top, 2));
    check_tiling();
    EXPECT_EQ(run(shrink_window, TRUE, 1), TRUE);
    EXPECT_EQ(rows(), (std::vector<int>{9, 13}));
    check_tiling();
    // The argument is the wanted height, not a change: 13 becomes 5 and the window above takes the
    // other 8. Without an argument nothing changes.
    EXPECT_EQ(run(resize_window, TRUE, 5), TRUE);
    EXPECT_EQ(rows(), (std::vector<int>{17, 5}));
    check_tiling();
    EXPECT_EQ(run(resize_window), TRUE);
    EXPECT_EQ(rows(), (std::vector<int>{17, 5}));
    modeflag = 0;                    // without mode lines a neighbour may go to one row less
    // This takes all 5 text rows of the current window, the kind of request that failed above with
    // 14 of 14 rows.
    EXPECT_EQ(run(shrink_window, TRUE, 5), TRUE);
    modeflag = 1;
}

TEST_F(WindowTest, MoveTheView)
{
    curwp->top_line = line(50);
    at(60, 3);
    EXPECT_EQ(run(move_window_up, TRUE, 1000), TRUE);   // stops at the first line
    EXPECT_EQ(curwp->top_line, line(0));
    EXPECT_EQ(curwp->point_line, line(11));             // point was off view: the middle
    EXPECT_EQ(curwp->point_offset, 0);
    at(5, 2);
    EXPECT_EQ(run(move_window_down, TRUE, 3), TRUE);
    EXPECT_EQ(curwp->top_line, line(3));
    EXPECT_EQ(curwp->point_line, line(5));               // still visible: stays
    EXPECT_EQ(curwp->point_offset, 2);
    EXPECT_TRUE(curwp->flags & WF_HARD);
    EXPECT_EQ(run(move_window_down, TRUE, 1000), TRUE);
    // Moving down may go past the last line: the view and point then both rest on the header,
    // which stands for the end of the buffer.
    EXPECT_EQ(curwp->top_line, curbp->header);
    EXPECT_EQ(curwp->point_line, curbp->header);
}

TEST_F(WindowTest, ScrollTheOtherWindowAndRedraw)
{
    run(split_current_window);
    Window *top = curwp, *low = curwp->next;
    EXPECT_EQ(run(scroll_next_down, TRUE, 5), TRUE);
    EXPECT_EQ(curwp, top);
    EXPECT_EQ(low->top_line, line(5));
    EXPECT_EQ(low->point_line, line(5));
    EXPECT_EQ(run(scroll_next_up, TRUE, 2), TRUE);
    EXPECT_EQ(low->top_line, line(3));
    EXPECT_EQ(curwp, top);
    at(4, 0);
    EXPECT_EQ(getwpos(), 5);
    EXPECT_EQ(run(redraw_display, TRUE, -1), TRUE);
    EXPECT_EQ(curwp->force_row, -1);
    EXPECT_TRUE(curwp->flags & WF_FORCE);
    sgarbf = FALSE;
    EXPECT_EQ(run(clear_and_redraw), TRUE);
    EXPECT_TRUE(sgarbf);
    EXPECT_EQ(run(clear_and_redraw, TRUE, 7), TRUE);
    // With an argument the command sets force_row to 0, whatever number is given.
    EXPECT_EQ(curwp->force_row, 0);
}

TEST_F(WindowTest, ScreenSize)
{
    run(split_current_window);
    run(split_current_window);      // 5 / 5 / 11 on rows 0, 6, 12
    Window *low = wheadp->next->next;
    curwp = low;
    // The argument counts the message line too: 10 leaves 9 rows for windows, and term.max_rows +
    // 2 is one more than the terminal has.
    EXPECT_EQ(run(change_screen_size, TRUE, 2), FALSE);
    EXPECT_EQ(msg(), "%Screen size out of range");
    EXPECT_EQ(run(change_screen_size, TRUE, term.max_rows + 2), FALSE);
    EXPECT_EQ(run(change_screen_size, TRUE, 10), TRUE);
    EXPECT_EQ(term.rows, 9);
    // The third window began on row 12, outside the 9 rows, and is removed. The second begins on
    // row 6 and keeps 9 - 6 - 1 = 2 text rows.
    EXPECT_EQ(rows(), (std::vector<int>{5, 2}));
    EXPECT_EQ(curwp, wheadp);        // the current window went away
    check_tiling();
    EXPECT_EQ(run(change_screen_size), TRUE);   // back to the whole terminal
    EXPECT_EQ(term.rows, term.max_rows);
    // Growing the screen doesn't bring the removed window back; the last one takes the space, 24 -
    // 6 - 1 = 17 rows.
    EXPECT_EQ(rows(), (std::vector<int>{5, 17}));
    check_tiling();
    EXPECT_EQ(first_screen->nrow, term.rows);

    EXPECT_EQ(run(change_screen_width, TRUE, 9), FALSE);
    EXPECT_EQ(msg(), "%Screen width out of range");
    EXPECT_EQ(run(change_screen_width, TRUE, 40), TRUE);
    EXPECT_EQ(term.cols, 40);
    // The expected values follow from the width: 40 / 10 = 4 and 40 - 2 * 4 = 32.
    EXPECT_EQ(term.margin, 4);
    EXPECT_EQ(term.scroll_step, 32);
    // Both calls depend on the width of 40 set above and test the two sides of the limit: 41 is
    // refused, 40 accepted.
    EXPECT_EQ(run(change_screen_column, TRUE, 41), FALSE);
    EXPECT_EQ(msg(), "%Column origin out of range");
    EXPECT_EQ(run(change_screen_column, TRUE, 40), TRUE);
    EXPECT_EQ(term.col_origin, 40);
    // The screen has its full height again, so there is no spare row to move the origin down by.
    EXPECT_EQ(run(change_screen_row, TRUE, 1), FALSE);
    EXPECT_EQ(msg(), "%Row origin out of range");
    EXPECT_EQ(run(change_screen_column), TRUE);
    EXPECT_EQ(term.col_origin, 0);
}

TEST_F(WindowTest, PopupShowsListBufferInTheOtherWindow)
{
    popflag = 0;
    Buffer *list = bfind("[List]", TRUE, BF_INVISIBLE);
    addline(list, "entry one");
    addline(list, "entry two");
    EXPECT_EQ(wpopup(list), TRUE);           // one window: split, then the other shows it
    ASSERT_NE(wheadp->next, nullptr);
    // The split may leave either half current, so the window showing the list is found as the one
    // that isn't.
    Window *shown = wheadp == curwp ? wheadp->next : wheadp;
    EXPECT_EQ(shown->buffer, list);
    EXPECT_EQ(curwp->buffer, curbp);
    EXPECT_EQ(shown->point_line, list->header->next);
    EXPECT_TRUE(list->modes & MODE_VIEW);
    EXPECT_EQ(list->window_count, 1);
    check_tiling();
    // Shown already: only reset to its top.
    shown->point_line = list->header->next->next;
    EXPECT_EQ(wpopup(list), TRUE);
    EXPECT_EQ(shown->point_line, list->header->next);
    // A buffer already on the screen must reuse its window, without another split.
    EXPECT_EQ(gettwnum(), 2);
}

TEST_F(WindowTest, EditingOneBufferInTwoWindows)
{
    run(split_current_window);
    Window *a = curwp, *b = curwp->next;
    at(3, 0);
    b->point_line = line(3);
    b->point_offset = 4;
    typed("XY");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(ltext(line(3))), 8), "XYline 3");
    // The two characters went in before the other window's point on the same line, so 4 + 2 = 6
    // still lies between "line" and " 3".
    EXPECT_EQ(b->point_offset, 6);           // follows the text it was on
    run(next_window);
    EXPECT_EQ(curwp, b);
    run(kill_to_end_of_line);
    // The kill starts at offset 6 and removes " 3", which leaves "XYline". The first window's
    // point, at offset 2, lies before the cut and stays.
    EXPECT_EQ(line(3)->length, 6);
    EXPECT_EQ(a->point_offset, 2);
    EXPECT_TRUE(a->flags & WF_HARD);         // the other window must redraw too
    check_tiling();
}

}  // namespace
