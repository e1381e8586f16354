// Windows: selecting, splitting, deleting, resizing and scrolling them,
// showing a buffer for the list commands, and the logical terminal size
// and origin. The windows of a screen always tile the rows above the
// message line; redisplay reads only the records and WF_ flags set here.
#include "display/display.h"
#include "display/term.h"

#include "command/commands.h"
#include "command/main.h"
#include "text/text.h"

#include <cstring>

// Window commands edit one linked list, ordered from top to bottom, where a window takes up its
// rows plus one more row below them. select_window and set_head keep the shared pointers in step,
// so the commands go through them when the selection or the list head changes. Commands that alter
// the layout adjust top_row, rows and often top_line together, then leave flags for a later
// redisplay instead of drawing. A window is handed to unshow before it is released. The screen
// size commands also copy the terminal record into the first screen.
Window *swindow = nullptr;

static void set_head(Window *wp)
{
    // The list head is held twice, in wheadp and in the first screen, and both must change
    // together because fit_windows walks the screen's copy.
    wheadp = wp;
    first_screen->windows = wp;
}

static Window *prev_of(Window *wp)
{
    // Null means that wp is the head. Callers test for it, either to wrap round to the last window
    // or to replace the head.
    if (wp == wheadp)
        return nullptr;
    Window *p = wheadp;
    while (p && p->next != wp)
        p = p->next;
    return p;
}

static void select_window(Window *wp)
{
    curwp = wp;
    // curbp must follow curwp, since commands such as getwpos and move_window_up take the header
    // from curbp but the lines from curwp.
    curbp = wp->buffer;
    upmode();
}

static Line *lines_back(Line *lp, long n)
{
    Line *hp = curwp->buffer->header;
    // The test looks one line ahead, so the walk stops on the first text line and does not step
    // back onto the header.
    while (n-- > 0 && lp->prev != hp)
        lp = lp->prev;
    return lp;
}

static Line *lines_forward(Line *lp, long n)
{
    Line *hp = curwp->buffer->header;
    // Unlike lines_back, this walk may end on the header itself, which stands for the position
    // after the last line.
    while (n-- > 0 && lp != hp)
        lp = lp->next;
    return lp;
}

int gettwnum()
{
    int n = 0;
    for (Window *wp = wheadp; wp; wp = wp->next)
        ++n;
    return n;
}

int getcwnum()
{
    int n = 1;
    for (Window *wp = wheadp; wp && wp != curwp; wp = wp->next)
        ++n;
    return n;
}

int getwpos()
{
    int n = 1;
    Line *hp = curbp->header;
    // The result counts from 1, so point on the top line gives 1. The header ends the count when
    // point is not found below the top.
    for (Line *lp = curwp->top_line; lp != curwp->point_line && lp != hp; lp = lp->next)
        ++n;
    return n;
}

int redraw_display(int f, int n)
{
    if (!f)
        n = 0;
    // force_row is a signed char, so the argument is clamped to -128..127 first; 200 becomes 127
    // instead of wrapping to a negative row.
    if (n > 127)
        n = 127;
    if (n < -128)
        n = -128;
    curwp->force_row = static_cast<signed char>(n);
    curwp->flags |= WF_FORCE;
    return TRUE;
}

int clear_and_redraw(int f, int)
{
    // Without an argument the whole screen is marked as garbage; with one, only the current window
    // is repositioned, whatever the number.
    if (!f) {
        sgarbf = TRUE;
        return TRUE;
    }
    return redraw_display(TRUE, 0);
}

int next_window(int f, int n)
{
    Window *wp;
    if (f) {
        int nwin = gettwnum();
        // Negative numbers count from the bottom: with three windows, -1 becomes 3 and -3 becomes
        // 1, while -4 becomes 0 and is refused below.
        if (n < 0)
            n = nwin + n + 1;
        if (n < 1 || n > nwin) {
            mlwrite("Window number out of range");
            return FALSE;
        }
        wp = wheadp;
        while (--n > 0)
            wp = wp->next;
    } else {
        wp = curwp->next ? curwp->next : wheadp;
    }
    select_window(wp);
    return TRUE;
}

int previous_window(int f, int n)
{
    // The negated argument makes next_window count from the other end, so 1 picks the last window
    // and -1 the first.
    if (f)
        return next_window(TRUE, -n);
    Window *wp = prev_of(curwp);
    if (wp == nullptr)
        for (wp = wheadp; wp->next; wp = wp->next)
            ;
    select_window(wp);
    return TRUE;
}

int move_window_up(int, int n)
{
    Line *hp = curbp->header;
    Line *top = curwp->top_line;
    if (n > 0)
        top = lines_back(top, n);
    else if (n < 0)
        top = lines_forward(top, -static_cast<long>(n));
    curwp->top_line = top;
    curwp->flags |= WF_HARD;
    Line *lp = top;
    // Look for point among the lines now in the window. Point is compared before the header, so
    // point at the end of the buffer still counts as visible.
    for (int i = 0; i < curwp->rows; ++i) {
        if (lp == curwp->point_line)
            return TRUE;
        if (lp == hp)
            break;
        lp = lp->next;
    }
    // Point has scrolled out of view, so it moves to the middle: with 20 rows, 10 lines below the
    // top, or to the buffer's end if that comes first.
    curwp->point_line = lines_forward(top, curwp->rows / 2);
    curwp->point_offset = 0;
    curwp->flags |= WF_MOVE;
    return TRUE;
}

int move_window_down(int f, int n) { return move_window_up(f, -n); }

int delete_other_windows(int, int)
{
    Window *wp = wheadp;
    while (wp) {
        // The successor is read before release, as wp can't be used afterwards.
        Window *np = wp->next;
        if (wp != curwp) {
            unshow(wp);
            release(wp);
        }
        wp = np;
    }
    curwp->next = nullptr;
    set_head(curwp);
    // Going back by top_row lines keeps the text on the same screen rows: a window that began at
    // row 12 now starts 12 lines earlier, or at the first line. This must precede the clearing of
    // top_row.
    curwp->top_line = lines_back(curwp->top_line, curwp->top_row);
    curwp->top_row = 0;
    curwp->rows = static_cast<unsigned char>(term.rows - 1);
    curwp->flags |= WF_HARD | WF_MODE;
    return TRUE;
}

int delete_window(int, int)
{
    if (wheadp->next == nullptr) {
        mlwrite("Can not delete this window");
        return FALSE;
    }
    Window *taker = nullptr;
    // A window at the top gives its space to the one directly below; any other gives it to the one
    // that ends directly above.
    if (curwp->top_row == 0) {
        for (Window *wp = wheadp; wp; wp = wp->next)
            if (wp->top_row == curwp->rows + 1)
                taker = wp;
        if (taker == nullptr)
            return FALSE;
        taker->top_row = 0;
    } else {
        for (Window *wp = wheadp; wp; wp = wp->next)
            if (wp != curwp && wp->top_row + wp->rows + 1 == curwp->top_row)
                taker = wp;
        if (taker == nullptr)
            return FALSE;
    }
    // The extra 1 is the row beneath the deleted window: 8 rows taking over 5 become 14, so the
    // tiling has no gap.
    taker->rows = static_cast<unsigned char>(taker->rows + curwp->rows + 1);
    unshow(curwp);
    Window *prev = prev_of(curwp);
    if (prev)
        prev->next = curwp->next;
    else
        set_head(curwp->next);
    release(curwp);
    taker->flags |= WF_HARD;
    // curwp still points to the released window until this call, so nothing in between may use it.
    select_window(taker);
    return TRUE;
}

int split_current_window(int f, int n)
{
    int rows = curwp->rows;
    // With modeflag set, both halves must get at least one row, so three is the smallest window
    // that splits. Otherwise two rows are enough, and the upper half gets none.
    if ((modeflag && rows <= 2) || (!modeflag && rows <= 1)) {
        mlwrite("Cannot split a %d line window", rows);
        return FALSE;
    }
    auto *wp = static_cast<Window *>(room(sizeof(Window)));
    if (wp == nullptr) {
        mlabort("%%Out of memory");
        return FALSE;
    }
    // Clearing gives flags a known start, because they are only ORed into below.
    std::memset(wp, 0, sizeof *wp);
    wp->buffer = curbp;
    curbp->window_count++;
    copywindow(wp, curwp);
    wp->force_row = 0;
    wp->fcolor = static_cast<unsigned char>(gfcolor);
    wp->bcolor = static_cast<unsigned char>(gbcolor);

    // One row is set aside between the halves: 10 rows give 4 above and 5 below.
    int upper = (rows - 1) / 2;
    int lower = rows - upper - 1;
    Line *hp = curbp->header;
    Line *top = curwp->top_line;
    int dist = 0;
    for (Line *lp = top; lp != curwp->point_line && lp != hp; lp = lp->next)
        ++dist;
    // The current window keeps the half where point already is, unless an argument decides: 1
    // keeps it on top, any other number puts it below.
    if ((!f && dist <= upper) || (f && n == 1)) {
        // Point would fall just past the upper half, whose last row is upper - 1, so both windows
        // start one line later.
        if (dist == upper)
            top = lines_forward(top, 1);
        curwp->rows = static_cast<unsigned char>(upper);
        wp->next = curwp->next;
        curwp->next = wp;
        wp->top_row = static_cast<unsigned char>(curwp->top_row + upper + 1);
        wp->rows = static_cast<unsigned char>(lower);
    } else {
        Window *prev = prev_of(curwp);
        if (prev)
            prev->next = wp;
        else
            set_head(wp);
        wp->next = curwp;
        wp->top_row = curwp->top_row;
        wp->rows = static_cast<unsigned char>(upper);
        curwp->top_row = static_cast<unsigned char>(curwp->top_row + upper + 1);
        curwp->rows = static_cast<unsigned char>(lower);
        // The current window now begins upper + 1 rows lower, so its text starts that many lines
        // later. With upper 4 and point 7 lines down, point lands on row 2 of the lower half.
        top = lines_forward(top, upper + 1);
    }
    curwp->top_line = wp->top_line = top;
    curwp->flags |= WF_HARD | WF_MODE;
    wp->flags |= WF_HARD | WF_MODE;
    return TRUE;
}

// The window that gives or takes rows: the next one, or the previous one
// for the last window.
static Window *neighbour()
{
    // This is null when there is only one window, so callers rule that out first.
    return curwp->next ? curwp->next : prev_of(curwp);
}

int grow_window(int f, int n)
{
    if (n < 0)
        return shrink_window(f, -n);
    if (wheadp->next == nullptr) {
        mlwrite("Only one window");
        return FALSE;
    }
    Window *nb = neighbour();
    // With modeflag set, the neighbour must keep at least one row; otherwise it may give up all of
    // them.
    if (modeflag ? n >= nb->rows : n > nb->rows) {
        mlwrite("Impossible change");
        return FALSE;
    }
    if (nb == curwp->next) {
        nb->top_line = lines_forward(nb->top_line, n);
        nb->top_row = static_cast<unsigned char>(nb->top_row + n);
    } else {
        // The window grows upwards, so it starts n lines earlier and its old text stays in place,
        // unless the first line is reached.
        curwp->top_line = lines_back(curwp->top_line, n);
        curwp->top_row = static_cast<unsigned char>(curwp->top_row - n);
    }
    curwp->rows = static_cast<unsigned char>(curwp->rows + n);
    nb->rows = static_cast<unsigned char>(nb->rows - n);
    curwp->flags |= WF_HARD | WF_MODE;
    nb->flags |= WF_HARD | WF_MODE;
    return TRUE;
}

int shrink_window(int f, int n)
{
    if (n < 0)
        return grow_window(f, -n);
    if (wheadp->next == nullptr) {
        mlwrite("Only one window");
        return FALSE;
    }
    Window *nb = neighbour();
    // The same limit as in grow_window, applied here to the current window because it is the one
    // giving up rows.
    if (modeflag ? n >= curwp->rows : n > curwp->rows) {
        mlwrite("Impossible change");
        return FALSE;
    }
    if (nb == curwp->next) {
        nb->top_line = lines_back(nb->top_line, n);
        nb->top_row = static_cast<unsigned char>(nb->top_row - n);
    } else {
        curwp->top_line = lines_forward(curwp->top_line, n);
        curwp->top_row = static_cast<unsigned char>(curwp->top_row + n);
    }
    curwp->rows = static_cast<unsigned char>(curwp->rows - n);
    nb->rows = static_cast<unsigned char>(nb->rows + n);
    curwp->flags |= WF_HARD | WF_MODE;
    nb->flags |= WF_HARD | WF_MODE;
    return TRUE;
}

int resize_window(int f, int n)
{
    if (!f)
        return TRUE;
    if (n == curwp->rows)
        return TRUE;
    // The difference carries the direction: from 10 rows, 14 grows by 4, and 7 gives -3, which
    // grow_window passes on as a shrink by 3.
    return grow_window(TRUE, n - curwp->rows);
}

int scroll_next_up(int f, int n)
{
    // Without an argument both moves wrap round the list, so they cancel out; a lone window
    // scrolls itself. The result of the paging command is dropped.
    next_window(FALSE, 1);
    previous_page(f, n);
    return previous_window(FALSE, 1);
}

int scroll_next_down(int f, int n)
{
    next_window(FALSE, 1);
    next_page(f, n);
    return previous_window(FALSE, 1);
}

int save_window(int, int)
{
    swindow = curwp;
    return TRUE;
}

int restore_window(int, int)
{
    // The saved pointer is only compared with the windows in the list, not followed, because that
    // window may have been released since.
    for (Window *wp = wheadp; wp; wp = wp->next)
        if (wp == swindow) {
            select_window(wp);
            return TRUE;
        }
    mlwrite("[No such window exists]");
    return FALSE;
}

// The screen's saved geometry follows the terminal record, so that the
// next update does not put the old values back.
static void save_geometry()
{
    first_screen->nrow = term.rows;
    first_screen->ncol = term.cols;
    first_screen->row_org = term.row_origin;
    first_screen->col_org = term.col_origin;
}

// Here n counts all screen rows, message line included, and minrows is the fewest rows the last
// remaining window may have. The first window is kept in any case.
void fit_windows(Screen *sp, int n, int minrows)
{
    bool shown = sp == first_screen;
    // A reference lets the code below correct the selection in the right place: curwp for the
    // shown screen, the screen's own field for another.
    Window *&cur = shown ? curwp : sp->current;
    bool lost_current = false;
    Window *prev = nullptr;
    for (Window *wp = sp->windows; wp; prev = wp, wp = wp->next) {
        // With n 20 and minrows 0, a window may start as low as row 18, which leaves it 0 rows;
        // one starting at 19 is dropped.
        if (prev && wp->top_row > n - 2 - minrows) {
            // This window and every one below it lie past the new bottom.
            prev->next = nullptr;
            while (wp) {
                Window *np = wp->next;
                if (wp == cur)
                    lost_current = true;
                unshow(wp);
                release(wp);
                wp = np;
            }
            break;
        }
    }
    if (lost_current) {
        // The selected window was released, so the selection falls back to the top one; curbp
        // follows only for the shown screen.
        cur = sp->windows;
        if (shown)
            curbp = curwp->buffer;
    }
    // The last window reaches the new bottom: it takes the rows gained, and
    // a window across the bottom is cut back to it.
    Window *last = sp->windows;
    while (last->next)
        last = last->next;
    // The 2 covers the row beneath the window and the message line: on 20 rows, a window starting
    // at 12 gets 6.
    last->rows = static_cast<unsigned char>(n - last->top_row - 2);
    for (Window *wp = sp->windows; wp; wp = wp->next)
        wp->flags |= WF_HARD | WF_MODE;
}

int change_screen_size(int f, int n)
{
    if (!f)
        n = term.max_rows + 1;
    // n includes the message line while term.rows does not, hence the 1 added here and subtracted
    // below.
    if (n <= 2 || n > term.max_rows + 1) {
        mlwrite("%%Screen size out of range");
        return FALSE;
    }
    if (term.rows == n - 1)
        return TRUE;
    fit_windows(first_screen, n, 0);
    term.rows = static_cast<std::int16_t>(n - 1);
    save_geometry();
    sgarbf = TRUE;
    return TRUE;
}

int change_screen_width(int f, int n)
{
    if (!f)
        n = term.max_cols;
    if (n <= 9 || n > term.max_cols) {
        mlwrite("%%Screen width out of range");
        return FALSE;
    }
    term.cols = static_cast<std::int16_t>(n);
    // Width 80 gives a margin of 8 and a scroll step of 64. The lower limit of 10 keeps the margin
    // at 1 or more.
    term.margin = static_cast<std::int16_t>(n / 10);
    term.scroll_step = static_cast<std::int16_t>(n - 2 * term.margin);
    for (Window *wp = wheadp; wp; wp = wp->next)
        wp->flags |= WF_HARD | WF_MODE | WF_MOVE;
    save_geometry();
    sgarbf = TRUE;
    return TRUE;
}

int change_screen_column(int f, int n)
{
    if (!f)
        n = 0;
    // The origin plus the width must fit in the widest line: with 132 columns at most and 80 in
    // use, the origin can go up to 52.
    if (n < 0 || n > term.max_cols - term.cols) {
        mlwrite("%%Column origin out of range");
        return FALSE;
    }
    term.col_origin = static_cast<std::int16_t>(n);
    save_geometry();
    sgarbf = TRUE;
    return TRUE;
}

int change_screen_row(int f, int n)
{
    if (!f)
        n = 0;
    if (n < 0 || n > term.max_rows - term.rows) {
        mlwrite("%%Row origin out of range");
        return FALSE;
    }
    term.row_origin = static_cast<std::int16_t>(n);
    save_geometry();
    sgarbf = TRUE;
    return TRUE;
}

int wpopup(Buffer *bp)
{
    bool shown = false;
    for (Window *wp = wheadp; wp; wp = wp->next)
        if (wp->buffer == bp)
            shown = true;
    if (!shown) {
        // pop takes over completely here, so the rewind and view mode below are not applied by
        // this function.
        if (popflag)
            return pop(bp);
        if (wheadp->next == nullptr && split_current_window(FALSE, 1) != TRUE)
            return FALSE;
        // The first window other than the current one is reused, and the selection stays put. The
        // split above ensures that there is one, so the loop ends.
        Window *wp = wheadp;
        while (wp == curwp)
            wp = wp->next;
        // unshow must run while the window still refers to its old buffer.
        unshow(wp);
        wp->buffer = bp;
        bp->window_count++;
    }
    wrewind(bp);
    bp->modes |= MODE_VIEW;
    upmode();
    return TRUE;
}
