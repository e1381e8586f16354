// Display columns: the one width rule shared by redisplay and every column
// computation, and the functions built on it.
#include "edit/edit.h"

#include "text/text.h"
#include "text/utf8.h"

int chwidth(int c, int col)
{
    c &= 0xff;
    if (c == '\t' && tabsize > 0) {
        // Computed, not walked: a tab stop of any size costs the same.
        long long stop = (static_cast<long long>(col) / tabsize + 1) * tabsize;
        return satcol(stop - col);
    }
    if (c >= 0x80 && (disphigh || c < 0xa0)) {
        int low = c & 0x7f;
        return 2 + ((low < 0x20 || low == 0x7f) ? 2 : 1);
    }
    if (c < 0x20 || c == 0x7f)
        return 2;
    return 1;
}

int nextcol(int c, int col) { return satcol(static_cast<long long>(col) + chwidth(c, col)); }

// Columns of "<U+" hex digits (at least four) ">".
static int codewidth(std::int32_t cp)
{
    int digits = 4;
    for (std::int32_t v = cp >> 16; v; v >>= 4)
        ++digits;
    return 4 + digits;
}

void charshape(const unsigned char *s, std::int32_t len, std::int32_t off, CharShape *sh)
{
    unsigned c = s[off];
    sh->len = u8next(s, len, off) - off;
    sh->base = 1;
    sh->cp = static_cast<std::int32_t>(c);
    sh->kind = SH_BYTE;
    sh->width = 0;
    if (!utf8 || c < 0x80)
        return;
    std::int32_t cp;
    sh->base = u8decode(s + off, len - off, &cp);
    if (cp == U8_BAD) {
        sh->kind = SH_BAD;
        sh->width = 4;
        return;
    }
    sh->cp = cp;
    int w = u8width(cp);
    if (cp < 0xa0) {
        sh->kind = SH_C1;
        sh->width = 4;
    } else if (w > 0) {
        sh->kind = SH_GLYPH;
        sh->width = w > 2 ? 2 : w;
    } else {
        // Unassigned, unprintable, or a mark with nothing to sit on.
        sh->kind = SH_CODE;
        sh->width = codewidth(cp);
    }
}

std::int32_t stepcol(const unsigned char *s, std::int32_t len, std::int32_t off, int *col)
{
    unsigned c = s[off];
    // ASCII not followed by a possible combining mark: the byte rule.
    if (!utf8 || (c < 0x80 && (off + 1 >= len || s[off + 1] < 0xcc))) {
        *col = nextcol(static_cast<int>(c), *col);
        return off + 1;
    }
    CharShape sh;
    charshape(s, len, off, &sh);
    if (sh.kind == SH_BYTE)
        *col = nextcol(static_cast<int>(c), *col);
    else
        *col = satcol(static_cast<long long>(*col) + sh.width);
    return off + sh.len;
}

int findcol(Line *lp, std::int32_t off)
{
    int col = 0;
    const unsigned char *s = ltext(lp);
    std::int32_t end = off < lp->length ? off : lp->length;
    if (!utf8) {
        for (std::int32_t i = 0; i < end; ++i)
            col = nextcol(s[i], col);
        return col;
    }
    // An offset inside a character stands for the character's start.
    for (std::int32_t i = 0; i < end;) {
        int ncol = col;
        std::int32_t next = stepcol(s, lp->length, i, &ncol);
        if (next > end)
            break;
        col = ncol;
        i = next;
    }
    return col;
}

int getccol() { return findcol(curwp->point_line, curwp->point_offset); }

int setccol(int pos)
{
    Line *lp = curwp->point_line;
    const unsigned char *s = ltext(lp);
    int col = 0;
    std::int32_t off = 0;
    while (off < lp->length && col < pos)
        off = stepcol(s, lp->length, off, &col);
    curwp->point_offset = off;
    return col >= pos ? TRUE : FALSE;
}

std::int32_t offsetcol(Line *lp, long long col)
{
    const unsigned char *s = ltext(lp);
    int dcol = 0;
    for (std::int32_t off = 0; off < lp->length;) {
        std::int32_t next = stepcol(s, lp->length, off, &dcol);
        if (dcol > col)
            return off;
        off = next;
    }
    return lp->length;
}
