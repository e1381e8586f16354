// The mouse commands: point to the clicked character, regions marked by
// dragging and copied, pasted or killed by clicking, window mode lines and
// text dragged to resize and scroll, screens moved, resized and deleted.
// Positions arrive in xpos/ypos, relative to the terminal.
#include "display/display.h"
#include "display/term.h"

#include "command/commands.h"
#include "command/keyboard.h"
#include "command/main.h"
#include "edit/edit.h"
#include "text/text.h"

#include <cstdio>

Window *mousewindow(int row)
{
    if (row < 0)
        return nullptr;
    for (Window *wp = wheadp; wp; wp = wp->next)
        if (row >= wp->top_row && row <= wp->top_row + wp->rows)
            return wp;
    return nullptr;
}

Line *mouseline(Window *wp, int row)
{
    int r = row - wp->top_row;
    int height = modeflag ? wp->rows : wp->rows + 1;
    if (r < 0 || r >= height)
        return nullptr;
    Line *hp = wp->buffer->header;
    Line *lp = wp->top_line;
    for (; r > 0; --r) {
        if (lp == hp)
            return nullptr;     // only one row past the end shows the header
        lp = lp->next;
    }
    return lp;
}

std::int32_t mouseoffset(Window *wp, Line *lp, int col)
{
    return offsetcol(lp, static_cast<long long>(col) + wp->first_col);
}

int ismodeline(Window *wp, int row)
{
    return wp && modeflag && row == wp->top_row + wp->rows ? TRUE : FALSE;
}

static void make_current(Window *wp)
{
    if (wp != curwp)
        upmode();
    curwp = wp;
    curbp = wp->buffer;
}

// Selects the screen under the (terminal-relative) position when it lies
// outside the current one.
static void mouse_screen()
{
    if (ypos >= term.row_origin && ypos <= term.row_origin + term.rows &&
        xpos >= term.col_origin && xpos < term.col_origin + term.cols)
        return;
    for (Screen *sp = first_screen->next; sp; sp = sp->next)
        if (ypos >= sp->row_org && ypos <= sp->row_org + sp->nrow &&
            xpos >= sp->col_org && xpos <= sp->col_org + sp->ncol) {
            select_screen(sp, FALSE);
            lastxpos = lastypos = -1;
            return;
        }
}

static void make_relative()
{
    xpos -= term.col_origin;
    ypos -= term.row_origin;
}

static void count_clicks(bool same_kind)
{
    if (!same_kind || xpos != lastxpos || ypos != lastypos)
        nclicks = 0;
    ++nclicks;
}

// The window and line under the position, with lbound added on point's
// row of the current window, which may be shown shifted.
static int mouse_col(Window *wp, Line *lp)
{
    return wp == curwp && lp == wp->point_line ? xpos + lbound : xpos;
}

static int place_point()
{
    Window *wp = mousewindow(ypos);
    if (wp == nullptr)
        return FALSE;
    Line *lp = mouseline(wp, ypos);
    int col = mouse_col(wp, lp);
    make_current(wp);
    if (lp) {
        wp->point_line = lp;
        wp->point_offset = mouseoffset(wp, lp, col);
        wp->flags |= WF_MOVE;
    }
    return TRUE;
}

// Moves the screen's origin by the drag from the top-left corner.
static int move_origin()
{
    change_screen_row(TRUE, term.row_origin + ypos);
    change_screen_column(TRUE, term.col_origin + xpos);
    refresh_screen(first_screen);
    return TRUE;
}

// Makes the screen cols wide and rows high (message line included); the
// screens behind are redrawn when it got smaller.
static int resize_screen_to(int cols, int rows)
{
    int oldcols = term.cols, oldrows = term.rows;
    change_screen_width(TRUE, cols);
    change_screen_size(TRUE, rows);
    if (term.cols < oldcols || term.rows < oldrows)
        refresh_screen(first_screen);
    return TRUE;
}

int mouse_move_down(int, int)
{
    mouse_screen();
    make_relative();
    count_clicks(lastmcmd == 1);
    Window *lastwp = mousewindow(lastypos);
    lastxpos = xpos;
    lastypos = ypos;
    lastmcmd = 1;
    if (place_point() != TRUE)
        return FALSE;
    if (curwp != lastwp)
        upmode();
    return TRUE;
}

// A drag on a mode line: sideways it scrolls the window horizontally; up it
// shrinks the window, down it grows it, moving the mode line with the mouse.
static int drag_modeline(Window *pwp, Window *rwp, int dx, int dy)
{
    if (dx != 0 && (diagflag || dy == 0)) {
        pwp->first_col = pwp->first_col + dx < 0 ? 0 : pwp->first_col + dx;
        pwp->flags |= WF_HARD | WF_MODE;
        if (dy == 0)
            return TRUE;
    }
    if (pwp->next == nullptr || dy == 0)
        return FALSE;
    if (dy > 0 ? rwp != pwp : rwp != pwp->next)
        return FALSE;
    make_current(pwp);
    return dy > 0 ? shrink_window(TRUE, dy) : grow_window(TRUE, -dy);
}

int mouse_move_up(int, int)
{
    make_relative();
    int px = lastxpos, py = lastypos;
    if (xpos == px && ypos == py)
        return FALSE;
    if (py == term.rows && px == term.cols - 1)
        return resize_screen_to(xpos + 1, ypos + 1);
    if (px == 0 && py == 0)
        return move_origin();
    Window *pwp = mousewindow(py);
    Window *rwp = mousewindow(ypos);
    if (pwp == nullptr || rwp == nullptr)
        return FALSE;
    int dy = py - ypos;
    int dx = px - xpos;
    lastxpos = xpos;
    lastypos = ypos;
    if (ismodeline(pwp, py))
        return drag_modeline(pwp, rwp, dx, dy);
    if (ismodeline(rwp, ypos) || rwp != pwp)
        return FALSE;
    if (dx != 0 && (diagflag || dy == 0)) {
        pwp->first_col = pwp->first_col + dx < 0 ? 0 : pwp->first_col + dx;
        pwp->flags |= WF_MODE;
    }
    return move_window_down(TRUE, dy);
}

// A new screen on the current buffer, named SCREEN and the first free number.
static int mouse_new_screen()
{
    char name[NSTRING];
    do
        std::snprintf(name, sizeof name, "SCREEN%d", mscreen_count++);
    while (lookup_screen(name));
    return find_named_screen(name);
}

static bool hilite_marks() { return hilite >= 0 && hilite <= 14; }

int mouse_region_down(int, int)
{
    mouse_screen();
    make_relative();
    count_clicks(lastmcmd == 2 || lastmcmd == 3);
    Window *lastwp = mousewindow(lastypos);
    lastxpos = xpos;
    lastypos = ypos;
    lastmcmd = 2;
    if (xpos == 0 && ypos == 0)
        return mouse_new_screen();
    if (place_point() != TRUE)
        return FALSE;
    if (curwp != lastwp)
        upmode();
    if (nclicks == 1) {
        if (hilite_marks()) {
            curwp->mark_line[hilite + 1] = nullptr;
            curwp->mark_line[hilite] = curwp->point_line;
            curwp->mark_offset[hilite] = curwp->point_offset;
        }
        return set_mark(FALSE, 1);
    }
    lastflag &= ~CF_KILL;
    return kill_region(FALSE, 1);
}

int mouse_move(int, int)
{
    if (!hilite_marks() || lastmcmd != 2)
        return TRUE;
    make_relative();
    Window *pwp = mousewindow(lastypos);
    if (ismodeline(pwp, lastypos) || lastypos == term.rows)
        return FALSE;
    Window *wp = mousewindow(ypos);
    if (wp == nullptr || wp != pwp)
        return FALSE;
    Line *lp = mouseline(wp, ypos);
    if (lp) {
        wp->mark_line[hilite + 1] = lp;
        wp->mark_offset[hilite + 1] = mouseoffset(wp, lp, mouse_col(wp, lp));
    }
    return TRUE;
}

// Deletes the current screen from the message line: the next one shows.
static int mouse_delete_screen()
{
    if (first_screen->next == nullptr)
        return exit_kadre(FALSE, 1);
    Screen *old = first_screen;
    select_screen(old->next, FALSE);
    unlist_screen(old);
    free_screen(old);
    refresh_screen(first_screen);
    return TRUE;
}

int mouse_region_up(int, int)
{
    make_relative();
    count_clicks(lastmcmd == 2 || lastmcmd == 3);
    int px = lastxpos, py = lastypos;
    Window *pwp = mousewindow(py);
    if (px == 0 && py == 0)
        return move_origin();
    lastxpos = xpos;
    lastypos = ypos;
    lastmcmd = 3;
    if (ismodeline(pwp, py))
        return delete_window(FALSE, 1);
    if (py == term.rows)
        return ypos == term.rows ? mouse_delete_screen() : TRUE;
    Window *wp = mousewindow(ypos);
    if (wp == nullptr)
        return FALSE;
    Line *lp = mouseline(wp, ypos);
    int col = mouse_col(wp, lp);
    make_current(wp);
    if (lp && nclicks <= 2) {
        wp->point_line = lp;
        wp->point_offset = mouseoffset(wp, lp, col);
        wp->flags |= WF_MOVE;
    }
    if (wp != pwp) {
        upmode();
        return TRUE;
    }
    if (nclicks == 1)
        return copy_region(FALSE, 1);
    if (nclicks == 2)
        return yank(FALSE, 1);
    nclicks = 0;
    return TRUE;
}

int mouse_resize_screen(int, int)
{
    mouse_screen();
    make_relative();
    bool smaller = xpos < term.cols || ypos < term.rows;
    change_screen_width(TRUE, xpos + 1);
    change_screen_size(TRUE, ypos + 1);
    if (smaller)
        refresh_screen(first_screen);
    return TRUE;
}

// The wheel scrolls the window under the pointer, current or not, and
// leaves the current window as it was.
int mouse_wheel(int col, int row, int lines)
{
    (void)col;
    Window *wp = mousewindow(row - term.row_origin);
    if (wp == nullptr)
        return FALSE;
    Window *oldwp = curwp;
    Buffer *oldbp = curbp;
    curwp = wp;
    curbp = wp->buffer;
    int s = move_window_down(TRUE, lines);
    curwp = oldwp;
    curbp = oldbp;
    return s;
}
