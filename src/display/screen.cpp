// Screens: named layouts of windows, each with its own geometry.
#include "display/display.h"

#include "command/main.h"
#include "text/text.h"

#include <cstring>

Screen *init_screen(const char *name, Buffer *bp)
{
    auto *sp = static_cast<Screen *>(room(sizeof(Screen)));
    if (sp == nullptr)
        return nullptr;
    std::memset(sp, 0, sizeof *sp);
    sp->name = copystr(name);
    auto *wp = static_cast<Window *>(room(sizeof(Window)));
    if (sp->name == nullptr || wp == nullptr) {
        release(sp->name);
        release(wp);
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
    wp->rows = static_cast<unsigned char>(term.rows - 1 > 255 ? 255 : term.rows - 1);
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

void free_screen(Screen *sp)
{
    Window *wp = sp->windows;
    while (wp) {
        Window *np = wp->next;
        Buffer *bp = wp->buffer;
        if (--bp->window_count == 0) {
            bp->point_line = wp->point_line;
            bp->point_offset = wp->point_offset;
            for (int i = 0; i < NMARKS; ++i) {
                bp->mark_line[i] = wp->mark_line[i];
                bp->mark_offset[i] = wp->mark_offset[i];
            }
            bp->first_col = wp->first_col;
        }
        release(wp);
        wp = np;
    }
    release(sp->name);
    release(sp);
}
