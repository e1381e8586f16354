// Display columns: the one width rule shared by redisplay and every column
// computation, and the functions built on it.
#include "edit/edit.h"

#include "text/text.h"

int chwidth(int c, int col)
{
    c &= 0xff;
    if (c == '\t' && tabsize > 0)
        return (col / tabsize + 1) * tabsize - col;
    if (disphigh && c >= 0x80) {
        int low = c & 0x7f;
        return 2 + ((low < 0x20 || low == 0x7f) ? 2 : 1);
    }
    if (c < 0x20 || c == 0x7f)
        return 2;
    return 1;
}

int nextcol(int c, int col) { return col + chwidth(c, col); }

int findcol(Line *lp, std::int32_t off)
{
    int col = 0;
    for (std::int32_t i = 0; i < off && i < lp->length; ++i)
        col = nextcol(lgetc(lp, i), col);
    return col;
}

int getccol() { return findcol(curwp->point_line, curwp->point_offset); }

int setccol(int pos)
{
    Line *lp = curwp->point_line;
    int col = 0;
    std::int32_t off = 0;
    while (off < lp->length && col < pos)
        col = nextcol(lgetc(lp, off++), col);
    curwp->point_offset = off;
    return col >= pos ? TRUE : FALSE;
}

long getlinenum(Buffer *bp, Line *sline)
{
    long n = 1;
    for (Line *lp = bp->header->next; lp != bp->header && lp != sline; lp = lp->next)
        ++n;
    return n;
}
