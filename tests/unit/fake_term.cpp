/*
 * Drives the editor without a real terminal and builds and frees its whole state around each test.
 * The f_ functions are hooked into term and termport and work on the FakeTerm that `fake` points
 * to: output changes its grid, cursor and log, and input is taken off its queues. editor_setup
 * installs a new FakeTerm, resets the globals and only then calls edinit. editor_teardown must
 * follow, because the next setup clears the list heads without freeing what hangs on them. The
 * last functions read the buffers for the tests' checks.
 */
#include "fake_term.h"

#include "command/bind.h"
#include "command/keyboard.h"
#include "command/main.h"
#include "display/display.h"
#include "edit/edit.h"
#include "files/files.h"
#include "search/search.h"
#include "text/text.h"

#include <gtest/gtest.h>

FakeTerm *fake = nullptr;

static int f_open() { return 0; }
static int f_close() { return 0; }
static int f_kopen() { return 0; }
static int f_kclose() { return 0; }
static int f_getc()
{
    if (fake->keys.empty()) {
        // Out of script: end the editor so a loop under test cannot spin.
        editexit(99);
        // The caller still needs a key code, so it gets the abort key.
        return abortc;
    }
    int c = fake->keys.front();
    fake->keys.pop_front();
    return c;
}
static int f_putc(int c)
{
    if (c == '\b') {            // a backspace only moves the cursor
        fake->col--;
        fake->log += '\b';
        return 0;
    }
    // Output off the grid is not stored, but it still moves the cursor and reaches the log.
    // Nothing wraps: after column 79 of 80 the cursor goes on to 80.
    if (fake->row >= 0 && fake->row < fake->rows && fake->col >= 0 && fake->col < fake->cols)
        fake->grid[static_cast<std::size_t>(fake->row)][static_cast<std::size_t>(fake->col)] =
            static_cast<char>(c);
    if (c == 7)
        fake->beeps++;
    else
        fake->col++;
    fake->log += static_cast<char>(c);
    return 0;
}
static int f_flush() { return 0; }
static int f_move(int r, int c)
{
    fake->row = r;
    fake->col = c;
    fake->log += "<" + std::to_string(r) + "," + std::to_string(c) + ">";
    return 0;
}
static int f_eeol()
{
    if (fake->row >= 0 && fake->row < fake->rows)
        for (int c = fake->col; c < fake->cols; ++c)
            fake->grid[static_cast<std::size_t>(fake->row)][static_cast<std::size_t>(c)] = ' ';
    fake->log += "<ce>";
    return 0;
}
static int f_eeop()
{
    // Blanks the whole grid wherever the cursor stands, and leaves the cursor there.
    for (auto &r : fake->grid)
        r.assign(static_cast<std::size_t>(fake->cols), ' ');
    fake->log += "<cl>";
    return 0;
}
static int f_beep()
{
    fake->beeps++;
    return 0;
}
static int f_rev(int on)
{
    fake->reverse = on;
    fake->log += on ? "<so>" : "<se>";
    return 0;
}
static int f_res(char *) { return 0; }
// Shifts the rows top to bot by n, up when n is positive and down when negative, and returns the
// cost, or -1 when it cannot be done.
static int f_scroll(int top, int bot, int n, int send)
{
    int k = n < 0 ? -n : n;
    // A shift must leave at least one old row in the band: rows 2 to 5 can move by 3 at most.
    if (fake->scroll_cost < 0 || k == 0 || top < 0 || bot >= fake->rows || k > bot - top)
        return -1;
    // Without send the call only asks the price, and the grid stays as it is.
    if (!send)
        return fake->scroll_cost;
    auto &g = fake->grid;
    std::string blank(static_cast<std::size_t>(fake->cols), ' ');
    for (int i = 0; i < k; ++i) {
        if (n > 0) {
            // Erasing and inserting one row keeps the rows outside the band in place. For top 2
            // and bot 5, rows 3 to 5 become 2 to 4, the blank lands at 5 and row 6 is again row 6.
            g.erase(g.begin() + top);
            g.insert(g.begin() + bot, blank);
        } else {
            g.erase(g.begin() + bot);
            g.insert(g.begin() + top, blank);
        }
    }
    fake->scrolls++;
    fake->log += "<scroll " + std::to_string(top) + "," + std::to_string(bot) + "," + std::to_string(n) + ">";
    return fake->scroll_cost;
}
static int f_color(int) { return 0; }

static int f_read_byte(int wait)
{
    // This read has no time limit, so pauses in the script are passed over.
    while (!fake->bytes.empty() && fake->bytes.front() == FAKE_PAUSE)
        fake->bytes.pop_front();
    if (fake->bytes.empty())
        return wait ? 0 : 255;
    int b = fake->bytes.front();
    fake->bytes.pop_front();
    return b;
}
static int f_waiting() { return 0; }
static int f_within(int)
{
    // A pause is used up by one FALSE answer. With ESC, FAKE_PAUSE, 'a' queued, the read gives
    // ESC, this call says no, and the next read gives 'a'.
    if (!fake->bytes.empty() && fake->bytes.front() == FAKE_PAUSE) {
        fake->bytes.pop_front();
        return FALSE;
    }
    return !fake->bytes.empty();
}
static int f_raw() { return 0; }

void fake_install(FakeTerm &ft)
{
    fake = &ft;
    ft.grid.assign(static_cast<std::size_t>(ft.rows), std::string(static_cast<std::size_t>(ft.cols), ' '));
    // One less than the grid has, 23 for 24 rows, while the columns below keep the full count.
    term.max_rows = term.rows = static_cast<std::int16_t>(ft.rows - 1);
    term.max_cols = term.cols = static_cast<std::int16_t>(ft.cols);
    term.row_origin = term.col_origin = 0;
    term.open = f_open;
    term.close = f_close;
    term.kbd_open = f_kopen;
    term.kbd_close = f_kclose;
    term.get_char = f_getc;
    term.put_char = f_putc;
    term.flush = f_flush;
    term.move = f_move;
    term.erase_eol = f_eeol;
    term.erase_eop = f_eeop;
    term.clear_desktop = f_eeop;
    term.beep = f_beep;
    term.reverse = f_rev;
    term.set_resolution = f_res;
    term.set_foreground = f_color;
    term.set_background = f_color;
    term.scroll = f_scroll;
    termport.read_byte = f_read_byte;
    termport.bytes_waiting = f_waiting;
    termport.byte_within = f_within;
    termport.raw_on = f_raw;
    termport.raw_off = f_raw;
}

// Static, so `fake` still points at a live object between tests.
static FakeTerm the_fake;

void editor_setup(int rows, int cols)
{
    the_fake = FakeTerm{};
    // The size has to be set before fake_install, which builds the grid from it.
    the_fake.rows = rows;
    the_fake.cols = cols;
    fake_install(the_fake);
    keyseq_reset();
    bheadp = nullptr;
    curbp = nullptr;
    curwp = wheadp = nullptr;
    first_screen = nullptr;
    access_time = 0;
    gmode = 0;
    eexitflag = FALSE;
    eexitval = 0;
    gflags = 1;
    thisflag = lastflag = prefix = 0;
    kbdmode = KBD_STOP;
    kbdptr = kbdend = 0;
    cpending = FALSE;
    held_clear();
    undoflag = TRUE;
    undoing = FALSE;
    undo_hold = nullptr;
    kbdhold = false;
    alloc_budget = -1;
    link_reach = LINKREACH;
    tabsize = 8;
    stabsize = 0;
    disphigh = 0;
    fillcol = 72;
    overlap = 2;
    yankflag = 0;
    // Display settings back to their start-up values, so no test depends
    // on the ones run before it.
    discmd = disinp = TRUE;
    hscroll = TRUE;
    hjump = 1;
    sscroll = FALSE;
    modeflag = TRUE;
    hilite = 10;
    popflag = popwait = TRUE;
    timeflag = posflag = FALSE;
    mpresf = FALSE;
    mlreset();
    lastmesg[0] = 0;
    exec_error = FALSE;
    clexec = FALSE;
    restflag = FALSE;
    startdone = FALSE;
    cmdstatus = TRUE;
    reptc = 0x155;
    abortc = 0x147;
    quotec = 0x151;
    sterm = isterm = 0x15b;
    lterm[0] = 0;
    ssave = TRUE;
    searchpnt = 0;
    cryptflag = FALSE;
    term.margin = 8;
    term.scroll_step = 64;
    term.pause = 10;
    sgarbf = TRUE;
    ttrow = ttcol = 1000;
    initchars();
    ASSERT_EQ(edinit(mainbuf), TRUE);
}

void editor_teardown()
{
    while (first_screen) {
        Screen *sp = first_screen;
        // The next screen is read before free_screen releases this one.
        first_screen = sp->next;
        free_screen(sp);
    }
    while (bheadp) {
        // Cleared so that zotbuf neither asks about changes nor refuses a buffer that a window
        // count says is displayed.
        bheadp->flags &= static_cast<unsigned char>(~BF_CHANGED);
        bheadp->window_count = 0;
        bheadp->exec_count = 0;
        ASSERT_EQ(zotbuf(bheadp), TRUE);
    }
    for (int i = 0; i < 16; ++i) {
        // kdelete takes no slot number, so kill_index is moved over all 16 slots and put back to 0
        // afterwards.
        kill_index = i;
        kdelete();
    }
    kill_index = 0;
    curbp = nullptr;
    curwp = wheadp = nullptr;
}

std::string buftext(Buffer *bp)
{
    std::string s;
    for (Line *lp = bp->header->next; lp != bp->header; lp = lp->next) {
        if (lp != bp->header->next)
            s += '\n';
        s.append(reinterpret_cast<const char *>(ltext(lp)), static_cast<std::size_t>(lp->length));
    }
    return s;
}

static bool inring(Buffer *bp, Line *target)
{
    Line *lp = bp->header;
    // Testing before stepping makes the header itself count as part of the ring, since point may
    // rest there.
    do {
        if (lp == target)
            return true;
        lp = lp->next;
    } while (lp != bp->header);
    return false;
}

void check_rings()
{
    for (Buffer *bp = bheadp; bp; bp = bp->next) {
        Line *hp = bp->header;
        ASSERT_EQ(hp->length, 0) << bp->name;
        Line *lp = hp;
        do {
            // Checking both links before moving on also makes the walk end: a ring that loops back
            // to some line other than the header fails here, as that line's prev names only one
            // neighbour.
            ASSERT_EQ(lp->next->prev, lp) << bp->name;
            ASSERT_EQ(lp->prev->next, lp) << bp->name;
            ASSERT_LE(lp->length, lp->capacity()) << bp->name;
            ASSERT_GE(lp->length, 0);
            lp = lp->next;
        } while (lp != hp);
    }
    // An ASSERT that fails in the lambda leaves only that call, so the remaining windows can still
    // be checked.
    for_each_window([](Window *wp) {
        Buffer *bp = wp->buffer;
        ASSERT_TRUE(inring(bp, wp->point_line)) << "point outside " << bp->name;
        ASSERT_TRUE(inring(bp, wp->top_line)) << "top line outside " << bp->name;
        // An offset equal to the length is valid, being the end of the line; on the header only 0
        // passes.
        ASSERT_LE(wp->point_offset, wp->point_line->length);
        for (int i = 0; i < NMARKS; ++i)
            if (wp->mark_line[i]) {
                ASSERT_TRUE(inring(bp, wp->mark_line[i])) << "mark " << i;
                ASSERT_LE(wp->mark_offset[i], wp->mark_line[i]->length) << "mark " << i;
            }
    });
}
