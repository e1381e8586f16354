// Screens: named layouts of windows, each with its own terminal geometry.
// The head of the screen list is the one on display; the others keep their
// windows, current window and geometry until they are brought back.
#include "display/display.h"
#include "display/term.h"

#include "command/input.h"
#include "command/main.h"
#include "text/text.h"

#include <cstdio>
#include <cstring>

Screen *init_screen(const char *name, Buffer *bp)
{
    auto *sp = static_cast<Screen *>(room(sizeof(Screen)));
    if (sp == nullptr)
        return nullptr;
    std::memset(sp, 0, sizeof *sp);
    sp->name = copystr(name);
    auto *wp = sp->name ? static_cast<Window *>(room(sizeof(Window))) : nullptr;
    if (wp == nullptr) {
        release(sp->name);
        release(sp);
        return nullptr;
    }
    sp->row_org = term.row_origin;
    sp->col_org = term.col_origin;
    sp->nrow = term.rows;
    sp->ncol = term.cols;
    std::memset(wp, 0, sizeof *wp);
    sp->windows = sp->current = wp;
    wp->buffer = bp;
    bp->window_count++;
    wp->top_line = bp->header;
    wp->point_line = bp->point_line;
    wp->point_offset = bp->point_offset;
    wp->top_row = 0;
    int rows = term.rows - 1;
    wp->rows = static_cast<unsigned char>(rows > 255 ? 255 : rows < 0 ? 0 : rows);
    wp->force_row = 0;
    wp->first_col = 0;
    wp->fcolor = static_cast<unsigned char>(gfcolor);
    wp->bcolor = static_cast<unsigned char>(gbcolor);
    wp->flags = WF_HARD | WF_MODE;
    if (first_screen == nullptr) {
        first_screen = sp;
    } else {
        Screen *last = first_screen;
        while (last->next)
            last = last->next;
        last->next = sp;
    }
    return sp;
}

Screen *lookup_screen(const char *name)
{
    for (Screen *sp = first_screen; sp; sp = sp->next)
        if (std::strcmp(sp->name, name) == 0)
            return sp;
    return nullptr;
}

// Shows the current window's mode line as that of a window that is not
// current, so that the screen left behind shows no current window.
static void unmark_current()
{
    Window *wp = curwp;
    curwp = nullptr;
    modeline(wp);
    curwp = wp;
    wp->flags &= static_cast<unsigned char>(~WF_MODE);
    update(TRUE);
}

int select_screen(Screen *sp, int announce)
{
    if (sp == nullptr)
        return FALSE;
    if (sp == first_screen)
        return TRUE;
    unmark_current();

    Screen *old = first_screen;
    old->current = curwp;
    old->row_org = term.row_origin;
    old->col_org = term.col_origin;
    old->nrow = term.rows;
    old->ncol = term.cols;

    unlist_screen(sp);
    sp->next = first_screen;
    first_screen = sp;

    wheadp = sp->windows;
    curwp = sp->current;
    curbp = curwp->buffer;
    update_size();
    upwind();
    if (announce)
        mlwrite("[Switched to screen %s]", sp->name);
    return TRUE;
}

// The terminal was cleared behind the screen images: the physical image
// becomes blank too, so that the next updates send every row again.
static void forget_terminal()
{
    if (pscreen == nullptr)
        return;
    for (int r = 0; r < vtrows(); ++r) {
        ScreenRow *pp = pscreen[r];
        std::memset(pp->text, ' ', static_cast<std::size_t>(vtcols()));
        pp->hl_start = NOSPAN_START;
        pp->hl_end = 0;
    }
}

// Paints the screens from the last of the list to sp, sp last and on top.
// Selecting a screen moves it to the head, so each level of the recursion
// reads its successor before anything moves.
int refresh_screen(Screen *sp)
{
    if (sp == nullptr || (gflags & 0x02))
        return TRUE;
    if (sp == first_screen) {
        term.clear_desktop();
        forget_terminal();
        if (sp->next == nullptr)
            sgarbf = TRUE;
    }
    refresh_screen(sp->next);
    select_screen(sp, FALSE);
    update(TRUE);
    return TRUE;
}

void free_screen(Screen *sp)
{
    Window *wp = sp->windows;
    while (wp) {
        Window *np = wp->next;
        unshow(wp);
        release(wp);
        wp = np;
    }
    release(sp->name);
    release(sp);
}

void unlist_screen(Screen *sp)
{
    for (Screen *pp = first_screen; pp; pp = pp->next)
        if (pp->next == sp) {
            pp->next = sp->next;
            sp->next = nullptr;
            return;
        }
}

int find_named_screen(const char *name)
{
    Screen *sp = lookup_screen(name);
    if (sp == nullptr) {
        curbp->point_line = curwp->point_line;
        curbp->point_offset = curwp->point_offset;
        sp = init_screen(name, curbp);
        if (sp == nullptr)
            return FALSE;
    }
    return select_screen(sp, TRUE);
}

int find_screen(int, int)
{
    char name[NSTRING];
    int s = mlreply("Find Screen: ", name, NSTRING);
    if (s != TRUE)
        return s;
    return find_named_screen(name);
}

int cycle_screens(int, int)
{
    Screen *sp = first_screen;
    while (sp->next)
        sp = sp->next;
    return select_screen(sp, TRUE);
}

int delete_named_screen(const char *name)
{
    Screen *sp = lookup_screen(name);
    if (sp == nullptr) {
        mlwrite("[No such screen]");
        return FALSE;
    }
    if (sp == first_screen) {
        mlwrite("%%Can't delete current screen");
        return FALSE;
    }
    unlist_screen(sp);
    free_screen(sp);
    refresh_screen(first_screen);
    return TRUE;
}

int delete_screen(int, int)
{
    char name[NSTRING];
    int s = mlreply("Delete Screen: ", name, NSTRING);
    if (s != TRUE)
        return s;
    return delete_named_screen(name);
}

int rename_current_screen(const char *name)
{
    if (lookup_screen(name)) {
        mlwrite("[Screen name already in use]");
        return FALSE;
    }
    char *copy = copystr(name);
    if (copy == nullptr) {
        mlabort("%%Out of memory");
        return FALSE;              // the old name stays
    }
    release(first_screen->name);
    first_screen->name = copy;
    return TRUE;
}

int rename_screen(int, int)
{
    char name[NSTRING];
    int s = mlreply("Change screen name to: ", name, NSTRING);
    if (s != TRUE)
        return s;
    return rename_current_screen(name);
}

// Builds "[Screens]": each screen's name in a 15-column field, then the
// names of the buffers of its windows, wrapped before column 78 onto lines
// that begin with 15 blanks. A line never exceeds the field plus one
// buffer name, so 256 bytes always hold it.
static constexpr int SL_FIELD = 15;
static constexpr int SL_WIDTH = 78;

int make_slist()
{
    // "[Screens]" may have been killed while not shown: it comes back.
    if (slistp == nullptr && (slistp = bfind("[Screens]", TRUE, BF_INVISIBLE)) == nullptr)
        return FALSE;
    slistp->flags &= static_cast<unsigned char>(~BF_CHANGED);
    if (bclear(slistp) != TRUE)
        return FALSE;
    slistp->file_name[0] = 0;
    if (addline(slistp, "Screen         Buffers") != TRUE ||
        addline(slistp, "------         -------") != TRUE)
        return FALSE;
    char line[SL_FIELD + 1 + NBUFN + 1];
    for (Screen *sp = first_screen; sp; sp = sp->next) {
        std::snprintf(line, sizeof line, "%-*.*s", SL_FIELD, SL_FIELD, sp->name);
        int len = SL_FIELD;
        for (Window *wp = sp->windows; wp; wp = wp->next) {
            const char *bname = wp->buffer->name;
            int blen = static_cast<int>(std::strlen(bname));
            if (len + 1 + blen > SL_WIDTH) {
                if (addline(slistp, line) != TRUE)
                    return FALSE;
                std::memset(line, ' ', SL_FIELD);
                len = SL_FIELD;
                line[len] = 0;
            }
            if (len != SL_FIELD)
                line[len++] = ' ';
            std::memcpy(line + len, bname, static_cast<std::size_t>(blen) + 1);
            len += blen;
        }
        if (addline(slistp, line) != TRUE)
            return FALSE;
    }
    return TRUE;
}

int list_screens(int, int)
{
    if (make_slist() != TRUE)
        return FALSE;
    return wpopup(slistp);
}

int newscreen_for(Buffer *bp)
{
    Screen *sp = lookup_screen(bp->name);
    if (sp == nullptr)
        sp = init_screen(bp->name, bp);
    return select_screen(sp, FALSE);
}
