// Motion by characters and lines, and the marks.
#include "command/commands.h"
#include "command/main.h"
#include "edit/edit.h"
#include "text/text.h"

int forward_character(int f, int n)
{
    if (n < 0)
        return backward_character(f, -n);
    while (n--) {
        if (curwp->point_line == curbp->header)
            return FALSE;
        if (curwp->point_offset == curwp->point_line->length) {
            curwp->point_line = curwp->point_line->next;
            curwp->point_offset = 0;
            curwp->flags |= WF_MOVE;
        } else {
            curwp->point_offset++;
        }
    }
    return TRUE;
}

int backward_character(int f, int n)
{
    if (n < 0)
        return forward_character(f, -n);
    while (n--) {
        if (curwp->point_offset == 0) {
            Line *lp = curwp->point_line->prev;
            if (lp == curbp->header)
                return FALSE;
            curwp->point_line = lp;
            curwp->point_offset = lp->length;
            curwp->flags |= WF_MOVE;
        } else {
            curwp->point_offset--;
        }
    }
    return TRUE;
}
