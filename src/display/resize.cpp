// Following the terminal: a change of its size lays out every screen
// again, a stop sent from outside hands the terminal back as suspension
// does, and a continue sets it up again. term_signals runs from the key
// wait (through the editor's signal hook), never in a signal handler.
#include "display/display.h"
#include "display/term.h"

#include "command/main.h"
#include "display/signals.h"
#include "text/text.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

static constexpr int MINLINES = 4;    // one window row, its mode line, the message line
static constexpr int MINCOLS = 10;    // the narrowest change-screen-width allows
static constexpr int MAXCOLS = 0x7fff;
static bool refit_owed = false;       // the current screen waits for the command to end
static bool size_owed = false;        // the size changed while the terminal was lent
static int owed_lines = 0;            // the lines that layout is for

// The current window would go at n lines: it starts too low for a row.
static bool current_goes(int n) { return curwp && curwp != wheadp && curwp->top_row > n - 3; }

void term_resize(int lines, int cols)
{
    lines = std::clamp(lines, MINLINES, MAXLINES);
    cols = std::clamp(cols, MINCOLS, MAXCOLS);
    // A running command keeps the window it works in: when that window
    // would go, the current screen is laid out once the command is over.
    bool defer = cmdbusy && current_goes(lines);
    for (Screen *sp = first_screen; sp; sp = sp->next) {
        if (!(defer && sp == first_screen))
            fit_windows(sp, lines, 1);
        sp->nrow = static_cast<std::int16_t>(lines - 1);
        sp->ncol = static_cast<std::int16_t>(cols);
        sp->row_org = sp->col_org = 0;
    }
    refit_owed = defer;
    owed_lines = lines;
    term.max_rows = term.rows = static_cast<std::int16_t>(lines - 1);
    term.max_cols = term.cols = static_cast<std::int16_t>(cols);
    term.row_origin = term.col_origin = 0;
    term.margin = static_cast<std::int16_t>(cols / 10);
    term.scroll_step = static_cast<std::int16_t>(cols - 2 * term.margin);
    for_each_window([](Window *wp) { wp->flags |= WF_HARD | WF_MODE | WF_MOVE; });
    sgarbf = TRUE;
}

void resize_settle()
{
    if (!refit_owed || cmdbusy || first_screen == nullptr)
        return;
    refit_owed = false;
    fit_windows(first_screen, owed_lines, 1);
    sgarbf = TRUE;
}

// The terminal's size now, within what the editor uses; FALSE when unknown.
static bool read_size(int *lines, int *cols)
{
    if (termport.winsize == nullptr || !termport.winsize(lines, cols))
        return false;
    *lines = std::min(*lines, MAXLINES);
    *cols = std::min(*cols, MAXCOLS);
    return true;
}

static bool too_small(int lines, int cols) { return lines < MINLINES || cols < MINCOLS; }

// Leaves what can be read on a terminal too small for the editor.
static void small_note(int lines, int cols)
{
    static const char note[] = "Terminal too small";
    term.erase_eop();
    term.move(0, 0);
    int n = std::min<int>(static_cast<int>(std::strlen(note)), std::max(cols - 1, 0));
    for (int i = 0; i < n && lines > 0; ++i)
        term.put_char(note[i]);
    term.flush();
    ttrow = ttcol = 1000;
}

static void setup_again();

// Stops the process until it is continued, with the terminal handed back.
static void stop_here()
{
    sigdefault(SIGTSTP);
    std::raise(SIGTSTP);
    sigcatch(SIGTSTP);
    sigtstp_seen = 0;
    sigcont_seen = 0;
}

// Waits, keys unread, until the terminal is big enough again. FALSE when
// an ending signal came first: the editor acts on it, and the wait
// resumes at the next key wait.
static bool wait_for_room(int *lines, int *cols)
{
    small_note(*lines, *cols);
    for (;;) {
        sigsleep();
        if (sigexit_seen) {
            sigwinch_seen = 1;
            return false;
        }
        if (sigtstp_seen) {
            ttclose();
            stop_here();
            ttopen();
        } else if (sigcont_seen) {
            sigcont_seen = 0;
            ttclose();
            ttopen();
        }
        sigwinch_seen = 0;
        if (!read_size(lines, cols))
            return false;
        if (!too_small(*lines, *cols))
            return true;
        small_note(*lines, *cols);
    }
}

// Reads the size and lays everything out again when it changed; waits
// while the terminal is too small. TRUE when the screen must be redrawn.
static bool follow_size()
{
    int lines, cols;
    if (!read_size(&lines, &cols))
        return false;
    bool waited = false;
    if (too_small(lines, cols)) {
        if (!wait_for_room(&lines, &cols))
            return false;
        waited = true;
    }
    if (waited || lines - 1 != term.max_rows || cols != term.max_cols ||
        lines - 1 != term.rows || cols != term.cols)
        term_resize(lines, cols);
    sgarbf = TRUE;
    ttrow = ttcol = 1000;
    return true;
}

int term_follow()
{
    size_owed = false;
    sigwinch_seen = 0;
    return follow_size() ? TRUE : FALSE;
}

// The whole open sequence again after the terminal was someone else's.
static void setup_again()
{
    term.open();
    ttrow = ttcol = 1000;
    sgarbf = TRUE;
    if (curwp)
        curwp->flags |= WF_HARD;
    term_follow();
}

void term_stop()
{
    vttidy();
    stop_here();
    setup_again();
}

void term_signals()
{
    if (term_lent) {
        // Another program has the screen: a new size is followed once it
        // comes back; a stop waits until then too.
        if (sigwinch_seen) {
            sigwinch_seen = 0;
            size_owed = true;
        }
        return;
    }
    bool redraw = false;
    if (sigtstp_seen) {
        // The stop can come while a prompt waits: the tidying before it
        // erases the message line, which must come back with the prompt.
        sigtstp_seen = 0;
        bool shown = mpresf != 0;
        char washint[128];
        std::snprintf(washint, sizeof washint, "%s", mlhinted());
        term_stop();
        if (washint[0])
            mlhint(washint);
        else if (shown)
            mpresf = TRUE;
        redraw = true;
    }
    if (sigcont_seen) {
        // Continued after a stop the editor did not see (SIGSTOP): the
        // modes may be gone, so the terminal is set up from the start.
        sigcont_seen = 0;
        term.close();
        setup_again();
        redraw = true;
    }
    if (sigwinch_seen || size_owed) {
        sigwinch_seen = 0;
        size_owed = false;
        redraw = follow_size() || redraw;
    }
    if (redraw && curwp)
        redraw_all();
}
