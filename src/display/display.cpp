// Redisplay: the virtual and physical screen images, composing window rows
// into the virtual one, and sending only the differences to the terminal.
// Also the pop-up of list buffers and display start-up and shut-down.
#include "display/display.h"
#include "display/rowimage.h"
#include "display/term.h"

#include "command/commands.h"
#include "command/keyboard.h"
#include "command/main.h"
#include "edit/edit.h"
#include "text/text.h"
#include "text/utf8.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

static int alloc_rows = 0, alloc_cols = 0;  // size the images were made for
static int revstate = FALSE;                // reverse video in force while sending
static bool popping = false;                // a pop-up page waits for its key

static std::size_t textsize(int cols)
{
    return (offsetof(ScreenRow, text) + static_cast<std::size_t>(cols) + 7) & ~std::size_t{7};
}

// Columns and rows that take part in a display, never beyond the images.
static int ncols() { return std::min<int>(term.cols, alloc_cols); }
static int nrows() { return std::min<int>(term.rows, alloc_rows); }
int vtrows() { return nrows(); }
int vtcols() { return ncols(); }

static void initrow(ScreenRow *rp, int cols)
{
    std::memset(rp, 0, offsetof(ScreenRow, text));
    std::memset(rp->text, ' ', static_cast<std::size_t>(cols));
    rp->fcolor = rp->req_fcolor = 7;
    rp->bcolor = rp->req_bcolor = 0;
    rp->hl_start = NOSPAN_START;
    rp->hl_end = 0;
}

// One image in one block: the row pointers, then the rows themselves.
static ScreenRow **newimage(int rows, int cols)
{
    std::size_t rowsize = textsize(cols) + sizeof(Glyph) * static_cast<std::size_t>(cols);
    std::size_t head = (sizeof(ScreenRow *) * static_cast<std::size_t>(rows) + 7) & ~std::size_t{7};
    auto *block = static_cast<unsigned char *>(room(head + rowsize * static_cast<std::size_t>(rows)));
    if (block == nullptr)
        return nullptr;
    auto **image = reinterpret_cast<ScreenRow **>(block);
    for (int i = 0; i < rows; ++i) {
        image[i] = reinterpret_cast<ScreenRow *>(block + head + rowsize * static_cast<std::size_t>(i));
        initrow(image[i], cols);
    }
    return image;
}

// Makes both images big enough for the driver's maximum size; they only
// ever grow. The physical rows start unknown (VF_NEW), so the first output
// of each sends every column.
static int vtalloc()
{
    int rows = std::max<int>(term.max_rows, 1);
    int cols = std::max<int>(term.max_cols, 1);
    if (vscreen && alloc_rows >= rows && alloc_cols >= cols)
        return TRUE;
    rows = std::max(rows, alloc_rows);
    cols = std::max(cols, alloc_cols);
    ScreenRow **v = newimage(rows, cols);
    ScreenRow **p = v ? newimage(rows, cols) : nullptr;
    if (p == nullptr) {
        release(v);
        return FALSE;
    }
    release(vscreen);
    release(pscreen);
    vscreen = v;
    pscreen = p;
    alloc_rows = rows;
    alloc_cols = cols;
    glyph_off = textsize(cols);
    for (int i = 0; i < rows; ++i)
        pscreen[i]->flags = VF_NEW;
    sgarbf = TRUE;
    return TRUE;
}

int vtinit()
{
    term.open();
    term.kbd_open();
    term.reverse(FALSE);
    if (vtalloc() != TRUE) {
        std::printf("Cannot allocate the screen images\n");
        editexit(1);
    }
    return TRUE;
}

void vttidy()
{
    mlerase();
    movecursor(term.rows, 0);
    term.flush();
    term.close();
    term.kbd_close();
}

void movecursor(int row, int col)
{
    if (row != ttrow || col != ttcol) {
        ttrow = row;
        ttcol = col;
        term.move(row, col);
    }
}

// ---- composing into the virtual screen

void vtmove(int row, int col)
{
    vtrow = row;
    vtcol = col;
}

// The last column shows "$": the row goes on beyond the right edge. A wide
// glyph whose right half it takes is dropped for a blank.
static void vtdollar(ScreenRow *vp, int cols)
{
    if (cols >= 2 && vp->text[cols - 1] == CELL_STUB)
        vp->text[cols - 2] = ' ';
    vp->text[cols - 1] = '$';
}

static void vtputs_(const char *s)
{
    while (*s)
        vtputc(static_cast<unsigned char>(*s++));
}

// A tab: blanks to the next tab stop, the span computed at once.
static void vttab(ScreenRow *vp, int cols)
{
    long long tc = static_cast<long long>(vtcol) + taboff;   // text column
    long long stop = (tc / tabsize + 1) * tabsize;
    long long end = vtcol + (stop - tc);
    long long to = std::min<long long>(end, cols);
    for (long long col = std::max(vtcol, 0); col < to; ++col)
        vp->text[col] = ' ';
    if (end > cols) {
        vtdollar(vp, cols);
        end = static_cast<long long>(cols) + 1;
    }
    vtcol = static_cast<int>(end);
}

void vtputc(int c)
{
    if (vscreen == nullptr || vtrow < 0 || vtrow >= alloc_rows)
        return;
    ScreenRow *vp = vscreen[vtrow];
    int cols = ncols();
    c &= 0xff;
    if (c == '\t' && tabsize > 0) {
        vttab(vp, cols);
        return;
    }
    if (vtcol >= cols) {
        ++vtcol;
        vtdollar(vp, cols);
        return;
    }
    if (c >= 0x80 && utf8) {
        // A byte on its own is no character: never sent raw.
        char form[5];
        std::snprintf(form, sizeof form, "<%02X>", static_cast<unsigned>(c));
        vtputs_(form);
        return;
    }
    if (c >= 0x80 && (disphigh || c < 0xa0)) {
        vtputc('^');
        vtputc('!');
        if (c == 0x89) {
            vtputc('^');
            vtputc('I');
        } else {
            vtputc(c - 0x80);
        }
        return;
    }
    if (c < 0x20 || c == 0x7f) {
        vtputc('^');
        vtputc(c ^ 0x40);
        return;
    }
    if (vtcol >= 0)
        vp->text[vtcol] = static_cast<unsigned char>(c);
    ++vtcol;
}

// Stores a character shown as itself, n bytes and w columns, at vtcol. A
// wide one that does not fit shows its visible half as a blank, or as the
// "$" at the right edge.
static void vtglyph(ScreenRow *vp, int cols, const unsigned char *b, int n, int w)
{
    if (vtcol + w > cols) {
        vtdollar(vp, cols);
        vtcol += w;
        return;
    }
    if (vtcol < 0) {
        for (int col = 0; col < vtcol + w; ++col)
            vp->text[col] = ' ';
        vtcol += w;
        return;
    }
    Glyph *g = &glyphs(vp)[vtcol];
    g->len = static_cast<unsigned char>(n);
    g->width = static_cast<unsigned char>(w);
    std::memcpy(g->b, b, static_cast<std::size_t>(n));
    vp->text[vtcol] = CELL_GLYPH;
    if (w == 2)
        vp->text[vtcol + 1] = CELL_STUB;
    vtcol += w;
}

// Adds the combining marks of s (n bytes) to the glyph in column col, as
// many whole marks as its store holds.
static void vtmarks(ScreenRow *vp, int col, const unsigned char *s, std::int32_t n)
{
    if (col > 0 && vp->text[col] == CELL_STUB)
        --col;
    Glyph *g = &glyphs(vp)[col];
    if (vp->text[col] != CELL_GLYPH) {
        g->len = 1;
        g->width = 1;
        g->b[0] = vp->text[col];
        vp->text[col] = CELL_GLYPH;
    }
    for (std::int32_t i = 0; i < n;) {
        std::int32_t cp;
        int k = u8decode(s + i, n - i, &cp);
        if (g->len + k > static_cast<int>(sizeof g->b))
            break;
        std::memcpy(g->b + g->len, s + i, static_cast<std::size_t>(k));
        g->len = static_cast<unsigned char>(g->len + k);
        i += k;
    }
}

// Composes one character of UTF-8 text: its base in its shown form, then
// its marks on the base's last column when the base is wholly on the row.
static void vtchar(const unsigned char *p, const CharShape &sh)
{
    if (vscreen == nullptr || vtrow < 0 || vtrow >= alloc_rows)
        return;
    ScreenRow *vp = vscreen[vtrow];
    int cols = ncols();
    int before = vtcol;
    char form[16];
    switch (sh.kind) {
    case SH_GLYPH:
        if (vtcol >= cols) {
            ++vtcol;
            vtdollar(vp, cols);
        } else {
            vtglyph(vp, cols, p, sh.base, sh.width);
        }
        break;
    case SH_BAD:
        std::snprintf(form, sizeof form, "<%02X>", static_cast<unsigned>(p[0]));
        vtputs_(form);
        break;
    case SH_C1:
        std::snprintf(form, sizeof form, "^!^%c", static_cast<char>((sh.cp & 0x7f) ^ 0x40));
        vtputs_(form);
        break;
    case SH_CODE:
        std::snprintf(form, sizeof form, "<U+%04X>", static_cast<unsigned>(sh.cp));
        vtputs_(form);
        break;
    default:
        vtputc(p[0]);
        break;
    }
    if (sh.len > sh.base && before >= 0 && vtcol > before && vtcol <= cols)
        vtmarks(vp, vtcol - 1, p + sh.base, sh.len - sh.base);
}

void vtputtext(const unsigned char *s, std::int32_t len)
{
    int cols = ncols();
    for (std::int32_t off = 0; off < len;) {
        if (vtcol > cols)
            break;   // only the "$" of the last column could change
        unsigned c = s[off];
        if (!utf8 || (c < 0x80 && (off + 1 >= len || s[off + 1] < 0xcc))) {
            vtputc(static_cast<int>(c));
            ++off;
            continue;
        }
        CharShape sh;
        charshape(s, len, off, &sh);
        vtchar(s + off, sh);
        off += sh.len;
    }
}

void vteeol()
{
    if (vscreen == nullptr || vtrow < 0 || vtrow >= alloc_rows)
        return;
    ScreenRow *vp = vscreen[vtrow];
    int cols = ncols();
    for (int col = std::max(vtcol, 0); col < cols; ++col)
        vp->text[col] = ' ';
    vtcol = std::max(vtcol, cols);
}

// Writes a line's characters from the current virtual position. Once the
// row is full the rest of the line can only repeat the "$" of the last column.
static void vtline(Line *lp)
{
    int cols = ncols();
    const unsigned char *tp = ltext(lp);
    if (utf8) {
        for (std::int32_t i = 0; i < lp->length;) {
            if (vtcol >= cols) {
                vtputc(' ');
                break;
            }
            unsigned c = tp[i];
            if (c < 0x80 && (i + 1 >= lp->length || tp[i + 1] < 0xcc)) {
                vtputc(static_cast<int>(c));
                ++i;
                continue;
            }
            CharShape sh;
            charshape(tp, lp->length, i, &sh);
            vtchar(tp + i, sh);
            i += sh.len;
        }
        return;
    }
    for (std::int32_t i = 0; i < lp->length; ++i) {
        if (vtcol >= cols) {
            vtputc(tp[i]);
            break;
        }
        vtputc(tp[i]);
    }
}

// Composes text line lp (the header shows as a blank row) on row `row`,
// with virtual column 0 standing for text column `first`.
static void vtcompose(int row, Line *lp, int first)
{
    taboff = first;
    vtmove(row, -first);
    vtline(lp);
    vteeol();
    taboff = 0;
}

static int wheight(const Window *wp) { return wp->rows + (modeflag ? 0 : 1); }

// Row of point's line in window wp, or -1 when it is not on the window.
static int pointrow(const Window *wp)
{
    Line *lp = wp->top_line;
    int height = wheight(wp);
    for (int i = 0; i < height; ++i) {
        if (lp == wp->point_line)
            return i;
        if (lp == wp->buffer->header)
            break;
        lp = lp->next;
    }
    return -1;
}

static void setcolors(ScreenRow *vp, const Window *wp)
{
    vp->req_fcolor = wp->fcolor;
    vp->req_bcolor = wp->bcolor;
}

static void updall(Window *wp)
{
    Line *lp = wp->top_line;
    Line *hp = wp->buffer->header;
    int end = std::min(wp->top_row + wheight(wp), nrows());
    for (int row = wp->top_row; row < end; ++row) {
        ScreenRow *vp = vscreen[row];
        vp->flags |= VF_CHANGED;
        vp->hl_start = NOSPAN_START;
        vp->hl_end = 0;
        vtcompose(row, lp, wp->first_col);
        if (lp != hp)
            lp = lp->next;
        setcolors(vp, wp);
    }
}

static void updone(Window *wp)
{
    int r = pointrow(wp);
    if (r < 0) {
        updall(wp);
        return;
    }
    int row = wp->top_row + r;
    if (row >= nrows())
        return;
    ScreenRow *vp = vscreen[row];
    vp->flags |= VF_CHANGED;
    vtcompose(row, wp->point_line, wp->first_col);
    setcolors(vp, wp);
}

// ---- reframing

static void reframe(Window *wp)
{
    Line *hp = wp->buffer->header;
    int height = wheight(wp);
    if (!(wp->flags & WF_FORCE) && pointrow(wp) >= 0)
        return;

    int r = -1;
    if (sscroll && !(wp->flags & WF_FORCE)) {
        if (wp->top_line == hp) {
            r = std::clamp<int>(wp->force_row, 0, height - 1);
        } else {
            Line *fwd = wp->top_line, *bwd = wp->top_line;
            bool fdone = false, bdone = false;
            while (!fdone || !bdone) {
                if (!fdone) {
                    fwd = fwd->next;
                    if (fwd == wp->point_line) {
                        r = height - 1;
                        break;
                    }
                    fdone = fwd == hp;
                }
                if (!bdone) {
                    bwd = bwd->prev;
                    if (bwd == hp) {
                        bdone = true;
                    } else if (bwd == wp->point_line) {
                        r = 0;
                        break;
                    }
                }
            }
        }
    }
    if (r < 0) {
        int f = wp->force_row;
        if (f > 0)
            r = std::min(f - 1, height - 1);
        else if (f < 0)
            r = std::max(height + f, 0);
        else
            r = height / 2;
    }
    Line *lp = wp->point_line;
    for (int i = r; i > 0 && lp->prev != hp; --i)
        lp = lp->prev;
    wp->top_line = lp;
    wp->flags |= WF_HARD;
    wp->flags &= static_cast<unsigned char>(~WF_FORCE);
}

// ---- point, horizontal scrolling and extended lines

// The first text column of an extended row: steps of scroll_step with a
// margin. On a terminal too narrow for the steps, point is centred instead
// so that the cursor always lands inside the row.
static int extbound(int col)
{
    int cols = ncols();
    int step = std::max<int>(term.scroll_step, 1);
    int lb = col - ((col - cols) % step) - term.margin + 1;
    int at = col - lb;
    if (lb < 1 || at < 1 || at > cols - 2)
        lb = col - std::max(1, (cols - 1) / 2);
    return lb;
}

static void updext()
{
    lbound = extbound(curcol);
    ScreenRow *vp = vscreen[currow];
    vtcompose(currow, curwp->point_line, lbound + curwp->first_col);
    if (vp->text[1] == CELL_STUB)
        vp->text[1] = ' ';
    vp->text[0] = '$';
}

// Columns beyond the first that the character at point takes: a wide
// character, "^A" or "<E9>" must be seen whole left of the last column,
// where a row's "$" stands. A tab counts as one: the cursor sits on its
// first column.
static int point_extra(int col)
{
    Line *lp = curwp->point_line;
    std::int32_t off = curwp->point_offset;
    if (off >= lp->length || ltext(lp)[off] == '\t')
        return 0;
    int after = col;
    stepcol(ltext(lp), lp->length, off, &after);
    return std::max(0, after - col - 1);
}

static int point_spill = 0;   // point_extra of the last updpos

static void updpos()
{
    int cols = ncols();
    int r = pointrow(curwp);
    currow = curwp->top_row + (r < 0 ? 0 : r);
    if (curwp->first_col < 0)
        curwp->first_col = 0;
    // Both are columns of 0 to COLMAX; the steps are worked in 64 bits.
    int pcol = getccol();
    long long cc = static_cast<long long>(pcol) - curwp->first_col;
    int hj = std::clamp(hjump, 1, std::max(1, cols - 1));
    point_spill = std::min(point_extra(pcol), std::max(0, cols - 3));

    if (cc < 0) {
        long long need = (-cc + hj - 1) / hj;
        if (need <= curwp->first_col / hj) {
            cc += need * hj;
            curwp->first_col -= static_cast<std::int32_t>(need * hj);
        } else {
            cc += curwp->first_col;
            curwp->first_col = 0;
        }
        curwp->flags |= WF_HARD | WF_MODE;
    }
    if (hscroll) {
        if (cc + point_spill >= cols - 1) {
            long long steps = (cc + point_spill - (cols - 1)) / hj + 1;
            cc -= steps * hj;
            curwp->first_col = static_cast<std::int32_t>(curwp->first_col + steps * hj);
            curwp->flags |= WF_HARD | WF_MODE;
        }
        curcol = static_cast<int>(cc);
        lbound = 0;
        return;
    }
    curcol = static_cast<int>(cc);
    if (curcol + point_spill < cols - 1 || currow >= nrows()) {
        lbound = 0;
    } else {
        vscreen[currow]->flags |= VF_CHANGED | VF_EXTENDED;
        updext();
    }
}

static void upddex()
{
    int cols = ncols();
    for (Window *wp = wheadp; wp; wp = wp->next) {
        Line *lp = wp->top_line;
        Line *hp = wp->buffer->header;
        int end = std::min(wp->top_row + wheight(wp), nrows());
        for (int row = wp->top_row; row < end; ++row) {
            ScreenRow *vp = vscreen[row];
            if ((vp->flags & VF_EXTENDED) &&
                (wp != curwp || lp != wp->point_line || curcol + point_spill < cols - 1)) {
                vtcompose(row, lp, wp->first_col);
                vp->flags &= ~static_cast<std::uint32_t>(VF_EXTENDED);
                vp->flags |= VF_CHANGED;
            }
            if (lp != hp)
                lp = lp->next;
        }
    }
}

// ---- region highlighting

static void update_hilite()
{
    Window *wp = curwp;
    if (hilite < 0 || hilite > 14)
        return;
    Line *m1 = wp->mark_line[hilite], *m2 = wp->mark_line[hilite + 1];
    if (m1 == nullptr || m2 == nullptr)
        return;
    Line *hp = wp->buffer->header;

    // Find both marks' rows, walking both ways from the top line at once.
    int row1 = 0, row2 = 0;
    bool found1 = false, found2 = false;
    Line *fwd = wp->top_line, *bwd = wp->top_line;
    bool fdone = false, bdone = wp->top_line == hp;
    for (int i = 0; (!fdone || !bdone) && !(found1 && found2); ++i) {
        if (!fdone) {
            if (!found1 && fwd == m1) {
                row1 = i;
                found1 = true;
            }
            if (!found2 && fwd == m2) {
                row2 = i;
                found2 = true;
            }
            if (fwd == hp)
                fdone = true;
            else
                fwd = fwd->next;
        }
        if (!bdone) {
            bwd = bwd->prev;
            if (bwd == hp) {
                bdone = true;
            } else {
                if (!found1 && bwd == m1) {
                    row1 = -(i + 1);
                    found1 = true;
                }
                if (!found2 && bwd == m2) {
                    row2 = -(i + 1);
                    found2 = true;
                }
            }
        }
    }
    if (!found1 || !found2)
        return;
    int height = wheight(wp);
    if ((row1 < 0 && row2 < 0) || (row1 >= height && row2 >= height))
        return;
    int col1 = findcol(m1, wp->mark_offset[hilite]);
    int col2 = findcol(m2, wp->mark_offset[hilite + 1]);
    if (row2 < row1 || (row2 == row1 && col2 < col1)) {
        std::swap(row1, row2);
        std::swap(col1, col2);
    }

    Line *lp = wp->top_line;
    int end = std::min(wp->top_row + height, nrows());
    for (int i = 0, row = wp->top_row; row < end; ++i, ++row) {
        ScreenRow *vp = vscreen[row];
        int hs = NOSPAN_START, he = 0;
        if (i >= row1 && i <= row2) {
            hs = i == row1 ? col1 : 0;
            he = i == row2 ? col2 : findcol(lp, lp->length);
            hs -= wp->first_col;
            he -= wp->first_col;
            if (vp->flags & VF_EXTENDED) {
                hs -= lbound;
                he -= lbound;
            }
        }
        if (hs != vp->hl_start || he != vp->hl_end) {
            vp->hl_start = hs;
            vp->hl_end = he;
            vp->flags |= VF_CHANGED;
        }
        if (lp != hp)
            lp = lp->next;
    }
    wp->flags |= WF_HARD;
}

// ---- sending rows

static void updgar()
{
    int cols = ncols();
    for (int row = 0; row < nrows(); ++row) {
        ScreenRow *vp = vscreen[row], *pp = pscreen[row];
        vp->flags |= VF_CHANGED;
        vp->fcolor = gfcolor;
        vp->bcolor = gbcolor;
        pp->hl_start = NOSPAN_START;
        pp->hl_end = 0;
        std::memset(pp->text, ' ', static_cast<std::size_t>(cols));
        pp->flags &= ~static_cast<std::uint32_t>(VF_NEW);
    }
    movecursor(0, 0);
    term.erase_eop();
    sgarbf = FALSE;
    mpresf = FALSE;
    mlerase();
}

static void setrev(int on)
{
    if (on != revstate) {
        term.reverse(on);
        revstate = on;
    }
}

static bool inspan(const ScreenRow *pp, int col) { return pp->hl_start <= col && col < pp->hl_end; }

bool samecell(ScreenRow *vp, ScreenRow *pp, int col)
{
    unsigned char c = vp->text[col];
    if (c != pp->text[col])
        return false;
    if (c != CELL_GLYPH)
        return true;
    const Glyph &a = glyphs(vp)[col], &b = glyphs(pp)[col];
    return a.len == b.len && a.width == b.width && std::memcmp(a.b, b.b, a.len) == 0;
}

bool rowspan(ScreenRow *vp, ScreenRow *pp, bool recolour, int C, RowSpan *sp)
{
    int start = 0, end = C;
    bool tail_blank = false;
    bool isnew = (pp->flags & VF_NEW) != 0;
    if (!isnew) {
        while (start < C && samecell(vp, pp, start))
            ++start;
        tail_blank = true;
        while (end > start && samecell(vp, pp, end - 1)) {
            if (vp->text[end - 1] != ' ')
                tail_blank = false;
            --end;
        }
    }
    if (recolour) {
        start = 0;
        end = C;
    }
    if (vp->hl_start != pp->hl_start || vp->hl_end != pp->hl_end) {
        start = std::clamp(std::min({start, vp->hl_start, pp->hl_start}), 0, C);
        end = std::clamp(std::max({end, vp->hl_end, pp->hl_end}), 0, C);
    }
    if (!isnew && end <= start)
        return false;
    // A wide glyph is sent whole: never start on its right half.
    if (start > 0 && vp->text[start] == CELL_STUB)
        --start;
    int last = end;
    if (tail_blank && eolexist) {
        while (last > start && vp->text[last - 1] == ' ')
            --last;
        if (end - last <= 3)
            last = end;
    }
    sp->start = start;
    sp->last = last;
    sp->end = end;
    return true;
}

static void update_line(int row)
{
    ScreenRow *vp = vscreen[row], *pp = pscreen[row];
    const int C = ncols();
    bool recolour = vp->req_fcolor != vp->fcolor || vp->req_bcolor != vp->bcolor;
    if (recolour) {
        vp->fcolor = vp->req_fcolor;
        vp->bcolor = vp->req_bcolor;
    }
    term.set_foreground(vp->fcolor);
    term.set_background(vp->bcolor);
    RowSpan sp;
    bool send = rowspan(vp, pp, recolour, C, &sp);
    pp->hl_start = vp->hl_start;
    pp->hl_end = vp->hl_end;
    if (!send) {
        vp->flags &= ~static_cast<std::uint32_t>(VF_CHANGED);
        return;
    }
    const int start = sp.start, end = sp.end;
    int last = sp.last;
    movecursor(row, start);
    int col = start;
    while (col < last) {
        setrev(inspan(pp, col));
        unsigned char c = vp->text[col];
        if (c == CELL_GLYPH) {
            // The character's bytes in one piece; it covers its stub too.
            const Glyph &g = glyphs(vp)[col];
            for (int i = 0; i < g.len; ++i)
                term.put_char(g.b[i]);
            glyphs(pp)[col] = g;
            pp->text[col] = c;
            for (int i = 1; i < g.width && col + i < C; ++i)
                pp->text[col + i] = vp->text[col + i];
            int w = g.width > 0 ? g.width : 1;
            ttcol += w;
            col += w;
            continue;
        }
        if (c != CELL_STUB)
            term.put_char(c);
        else
            term.put_char(' ');   // a stub without its glyph: never happens
        ++ttcol;
        pp->text[col] = c;
        ++col;
    }
    last = std::max(last, col);
    if (last < end) {
        setrev(inspan(pp, last));
        if (revstate) {
            // A highlighted tail is drawn as blanks: erasing would drop the highlight.
            for (int tc = last; tc < C; ++tc) {
                setrev(inspan(pp, tc));
                term.put_char(' ');
                ++ttcol;
            }
        } else {
            term.erase_eol();
        }
        std::memcpy(pp->text + last, vp->text + last, static_cast<std::size_t>(end - last));
    }
    pp->flags &= ~static_cast<std::uint32_t>(VF_NEW);
    vp->flags &= ~static_cast<std::uint32_t>(VF_CHANGED);
    setrev(FALSE);
}

// Sends the changed rows; without force it stops as soon as a key waits,
// leaving the rest marked for a later update.
static int updupd(int force)
{
    for (int row = 0; row < nrows(); ++row) {
        if (!(vscreen[row]->flags & VF_CHANGED))
            continue;
        if (!force && typahead())
            return FALSE;
        update_line(row);
    }
    return TRUE;
}

// ---- the update

int update(int force)
{
    if (!force && (typahead() || kbdmode == KBD_PLAY))
        return TRUE;
    if (vtalloc() != TRUE || curwp == nullptr || wheadp == nullptr)
        return FALSE;

    for (Window *wp = wheadp; wp; wp = wp->next) {
        if (wheight(wp) < 1)
            continue;
        // A current window whose point left it without a hint is reframed too.
        if (wp->flags == 0 && !(wp == curwp && pointrow(wp) < 0))
            continue;
        reframe(wp);
        if ((wp->flags & ~WF_MODE) == WF_EDIT)
            updone(wp);
        else if (wp->flags & ~WF_MOVE)
            updall(wp);
        if (wp->flags & WF_MODE)
            modeline(wp);
        wp->flags = 0;
        wp->force_row = 0;
    }

    updpos();
    if (curwp->flags & WF_HARD) {
        updall(curwp);
        if (lbound != 0 && !hscroll && currow < nrows()) {
            vscreen[currow]->flags |= VF_CHANGED | VF_EXTENDED;
            updext();
        }
    }
    if (curwp->flags & WF_MODE)
        modeline(curwp);
    curwp->flags = 0;

    update_hilite();
    upddex();
    if (sgarbf) {
        if (gflags & 0x02)
            sgarbf = FALSE;
        else
            updgar();
    } else {
        updscroll();
    }
    updupd(force);
    movecursor(currow, curcol - lbound);
    term.flush();
    return TRUE;
}

void upmode()
{
    for (Window *wp = wheadp; wp; wp = wp->next)
        wp->flags |= WF_MODE;
}

void upwind()
{
    for (Window *wp = wheadp; wp; wp = wp->next)
        wp->flags |= WF_HARD | WF_MODE;
}

void update_size()
{
    Screen *sp = first_screen;
    if (sp->row_org != term.row_origin || sp->col_org != term.col_origin ||
        sp->nrow != term.rows || sp->ncol != term.cols) {
        term.row_origin = sp->row_org;
        term.col_origin = sp->col_org;
        term.rows = sp->nrow;
        term.cols = sp->ncol;
        sgarbf = TRUE;
    }
}

void redraw_all()
{
    if (vtalloc() != TRUE)
        return;
    bool shown = mpresf != 0;
    char washint[128];
    std::snprintf(washint, sizeof washint, "%s", mlhinted());
    if (popping) {
        // The page of the pop-up is in the virtual screen: send it again.
        updgar();
        updupd(TRUE);
    } else {
        sgarbf = TRUE;
        update(TRUE);
    }
    if (shown)
        mlrestore(washint);
    // Between commands the cursor belongs at point; inside one (a prompt,
    // a question) at the end of the message line.
    if (!cmdbusy && !popping)
        movecursor(currow, curcol - lbound);
    term.flush();
}

int update_screen(int, int)
{
    update(TRUE);
    return TRUE;
}

// ---- the pop-up of list buffers

// Sends the page, then waits for a key when $popwait asks for it. Returns
// FALSE when the key ends the pop-up; that key stays pending for the next read.
static int popwaitkey(bool more)
{
    updupd(FALSE);
    if (more)
        mlwrite("--- more ---");
    term.flush();
    if (!popwait)
        return TRUE;
    popping = true;
    int c = tgetc();
    popping = false;
    if (c == ' ')
        return TRUE;
    cpending = TRUE;
    charpending = c;
    return FALSE;
}

int pop(Buffer *bp)
{
    char dashes[43];
    std::memset(dashes, '-', 42);
    dashes[42] = 0;
    addline(bp, dashes);
    if (vtalloc() != TRUE)
        return FALSE;

    int page = std::min(term.rows - 1 + (modeflag ? 0 : 1), nrows());
    if (page < 1)
        page = 1;
    int row = 0;
    bool full = false;
    for (Line *lp = bp->header->next; lp != bp->header; lp = lp->next) {
        ScreenRow *vp = vscreen[row];
        vtcompose(row, lp, 0);
        vp->req_fcolor = gfcolor;
        vp->req_bcolor = gbcolor;
        vp->hl_start = NOSPAN_START;
        vp->hl_end = 0;
        vp->flags |= VF_CHANGED;
        vp->flags &= ~static_cast<std::uint32_t>(VF_EXTENDED);
        full = ++row == page;
        if (full) {
            if (popwaitkey(true) != TRUE)
                break;
            row = 0;
        }
    }
    if (!full)
        popwaitkey(false);
    upwind();
    return TRUE;
}
