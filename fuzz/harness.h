// What every fuzz target shares: a terminal that discards its output and
// answers every key read with the abort key, and a fresh editor for each
// input (buffers, screens, kill ring, variables, settings), with the heap
// kept small so that a runaway input meets "out of memory" and not the
// fuzzer's own limit.
#pragma once

#include "command/bind.h"
#include "command/commands.h"
#include "command/keyboard.h"
#include "command/main.h"
#include "display/display.h"
#include "display/term.h"
#include "edit/edit.h"
#include "files/files.h"
#include "language/language.h"
#include "search/search.h"
#include "text/text.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace fuzzterm {
inline const unsigned char *in = nullptr;   // bytes read_byte delivers
inline std::size_t inlen = 0, inpos = 0;
inline int nop() { return 0; }
inline int nop1(int) { return 0; }
inline int nop2(int, int) { return 0; }
inline int nopres(char *) { return 0; }
inline int abortkey() { return 7; }
// The user's patience: after this many looks at the keyboard (the scans
// look every 64K characters of work) the abort key is typed.
inline long looks = 0, patience = 64;
inline int waiting() { return ++looks > patience ? 1 : 0; }
inline int readbyte(int wait)
{
    if (inpos < inlen)
        return in[inpos++];
    return wait ? 7 : 255;
}
} // namespace fuzzterm

inline void fuzz_term()
{
    using namespace fuzzterm;
    term.rows = term.max_rows = 23;
    term.cols = term.max_cols = 80;
    term.row_origin = term.col_origin = 0;
    term.open = term.close = term.kbd_open = term.kbd_close = nop;
    term.get_char = abortkey;
    term.put_char = nop1;
    term.flush = term.erase_eol = term.erase_eop = term.clear_desktop = term.beep = nop;
    term.move = nop2;
    term.reverse = term.set_foreground = term.set_background = nop1;
    term.set_resolution = nopres;
    termport.read_byte = readbyte;
    termport.bytes_waiting = waiting;
    looks = 0;
    termport.raw_on = termport.raw_off = nop;
}

// Frees everything the last input made.
inline void fuzz_teardown()
{
    while (first_screen) {
        Screen *sp = first_screen;
        first_screen = sp->next;
        free_screen(sp);
    }
    while (bheadp) {
        bheadp->flags &= static_cast<unsigned char>(~BF_CHANGED);
        bheadp->window_count = 0;
        bheadp->exec_count = 0;
        if (zotbuf(bheadp) != TRUE)
            std::abort();
    }
    for (int i = 0; i < 16; ++i) {
        kill_index = i;
        kdelete();
    }
    kill_index = 0;
    curbp = nullptr;
    curwp = wheadp = nullptr;
    if (uv_global)
        for (int i = 0; i < uv_global->size; ++i) {
            if (uv_global->vars[i].value)
                release(uv_global->vars[i].value);
            uv_global->vars[i] = UserVar{};
        }
}

// A fresh editor with one window on "main"; the keyboard is quiet until
// the user's patience runs out.
inline void fuzz_editor()
{
    static bool once = false;
    if (!once) {
        once = true;
        std::signal(SIGTSTP, SIG_IGN);   // suspension is not refused in restricted mode
        std::signal(SIGPIPE, SIG_IGN);
        fuzz_term();
        initchars();
        vtinit();
        varinit();
    } else {
        fuzz_teardown();
    }
    fuzz_term();
    keyseq_reset();
    held_clear();
    mlreset();
    uv_head = uv_global;
    access_time = 0;
    gmode = 0;
    eexitflag = FALSE;
    eexitval = 0;
    gflags = 1;
    thisflag = lastflag = prefix = 0;
    kbdmode = KBD_STOP;
    kbdptr = kbdend = 0;
    cpending = FALSE;
    undoflag = TRUE;
    undoing = FALSE;
    alloc_budget = -1;
    heap_limit = static_cast<std::size_t>(32) << 20;
    tabsize = 8;
    stabsize = 0;
    disphigh = 0;
    fillcol = 72;
    hscroll = TRUE;
    hjump = 1;
    discmd = disinp = TRUE;
    popflag = TRUE;
    popwait = FALSE;
    timeflag = posflag = FALSE;
    mpresf = FALSE;
    lastmesg[0] = 0;
    exec_error = FALSE;
    clexec = FALSE;
    macbug = FALSE;
    execlevel = 0;
    mstore = FALSE;
    bstore = nullptr;
    nestwarned = FALSE;
    cmdstatus = TRUE;
    reptc = 0x155;
    abortc = 0x147;
    quotec = 0x151;
    sterm = isterm = 0x15b;
    lterm[0] = 0;
    ssave = TRUE;
    searchpnt = 0;
    cryptflag = FALSE;
    sgarbf = TRUE;
    if (edinit(mainbuf) != TRUE)
        std::abort();
}

// Every ring closed both ways, every window inside its buffer.
inline void fuzz_check()
{
    for (Buffer *bp = bheadp; bp; bp = bp->next) {
        Line *hp = bp->header;
        Line *lp = hp;
        do {
            if (lp->next->prev != lp || lp->prev->next != lp || lp->length > lp->capacity() || lp->length < 0)
                std::abort();
            lp = lp->next;
        } while (lp != hp);
    }
    for_each_window([](Window *wp) {
        Buffer *bp = wp->buffer;
        bool point = false, top = false;
        Line *lp = bp->header;
        do {
            point = point || lp == wp->point_line;
            top = top || lp == wp->top_line;
            lp = lp->next;
        } while (lp != bp->header);
        if (!point || !top || wp->point_offset < 0 || wp->point_offset > wp->point_line->length)
            std::abort();
    });
}
