// The scrolling update: rows a window should show that the terminal
// already shows at other rows are scrolled into place, when that costs
// fewer bytes than rewriting them, before the row update sends the rest.
#include "display/display.h"
#include "display/rowimage.h"
#include "display/term.h"

#include "text/records.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// What the row update sends besides the text, in bytes, for weighing a
// scroll against it. They need only be close.
static constexpr int MOVE_COST = 8;   // a cursor address
static constexpr int EOL_COST = 3;    // erase to the end of the row
static constexpr int REV_COST = 4;    // reverse video on or off

static int cellbytes(ScreenRow *rp, int col)
{
    unsigned char c = rp->text[col];
    if (c == CELL_GLYPH)
        return glyphs(rp)[col].len;
    return c == CELL_STUB ? 0 : 1;
}

static bool rowsame(ScreenRow *a, ScreenRow *b)
{
    if (a->hl_start != b->hl_start || a->hl_end != b->hl_end)
        return false;
    const int C = vtcols();
    for (int col = 0; col < C; ++col)
        if (!samecell(a, b, col))
            return false;
    return true;
}

static bool rowblank(const ScreenRow *rp)
{
    if (rp->hl_start < rp->hl_end)
        return false;
    const int C = vtcols();
    for (int col = 0; col < C; ++col)
        if (rp->text[col] != ' ')
            return false;
    return true;
}

static std::uint64_t rowhash(ScreenRow *rp)
{
    std::uint64_t h = 14695981039346656037ull;
    auto mix = [&h](unsigned v) { h = (h ^ v) * 1099511628211ull; };
    mix(static_cast<unsigned>(rp->hl_start));
    mix(static_cast<unsigned>(rp->hl_end));
    const int C = vtcols();
    for (int col = 0; col < C; ++col) {
        unsigned char c = rp->text[col];
        mix(c);
        if (c == CELL_GLYPH) {
            const Glyph &g = glyphs(rp)[col];
            for (int i = 0; i < g.len; ++i)
                mix(g.b[i]);
        }
    }
    return h;
}

// Bytes update_line would send to bring physical row pp to virtual row
// vp; recolour when the row must be sent whole in other colours.
static int sendcost(ScreenRow *vp, ScreenRow *pp, bool recolour)
{
    RowSpan sp;
    if (!rowspan(vp, pp, recolour, vtcols(), &sp))
        return 0;
    const int start = sp.start, last = sp.last, end = sp.end;
    int cost = MOVE_COST + (last < end ? EOL_COST : 0);
    for (int col = start; col < last; ++col)
        cost += cellbytes(vp, col);
    if (vp->hl_start < std::min(vp->hl_end, end) && vp->hl_end > start)
        cost += 2 * REV_COST;
    return cost;
}

// Bytes to draw virtual row vp on a row a scroll has just blanked, in
// colours not known (the terminal may fill new rows with the background
// in force).
static int blankcost(ScreenRow *vp)
{
    const int C = vtcols();
    int last = C;
    while (last > 0 && vp->text[last - 1] == ' ')
        --last;
    int cost = MOVE_COST + (C - last > 3 ? EOL_COST : C - last);
    for (int col = 0; col < last; ++col)
        cost += cellbytes(vp, col);
    if (vp->hl_start < vp->hl_end)
        cost += 2 * REV_COST;
    return cost;
}

// The physical row that ends on row r when rows a..b scroll by k (text
// moving up for k > 0): r + k inside the region, -1 for a row the scroll
// blanks, r itself outside the region.
static int scrolledfrom(int r, int a, int b, int k)
{
    if (r < a || r > b)
        return r;
    return r + k >= a && r + k <= b ? r + k : -1;
}

static bool colours_match(int to, int from)
{
    const ScreenRow *v = vscreen[to], *d = vscreen[from];
    return v->req_fcolor == d->fcolor && v->req_bcolor == d->bcolor;
}

// Bytes the rows top..bot-1 take after scrolling a..b by k (k 0: as they
// are), the scroll itself included; -1 when the terminal cannot.
static int plancost(int top, int bot, int a, int b, int k)
{
    int cost = 0;
    if (k != 0) {
        cost = term.scroll(a, b, k, FALSE);
        if (cost < 0)
            return -1;
    }
    for (int r = top; r < bot; ++r) {
        int from = scrolledfrom(r, a, b, k);
        if (from < 0)
            cost += blankcost(vscreen[r]);
        else
            cost += sendcost(vscreen[r], pscreen[from], !colours_match(r, from));
    }
    return cost;
}

// Scrolls rows a..b of the terminal by k and moves the physical images
// (and the colours they were drawn with) the same way. The rows coming in
// are blank in unknown colours, and every row of the region is compared
// again.
static bool doscroll(int a, int b, int k)
{
    if (term.scroll(a, b, k, TRUE) < 0)
        return false;
    int n = b - a + 1, m = k > 0 ? k : -k;
    struct Drawn {
        std::int32_t f, b;
    } drawn[MAXLINES];
    for (int r = a; r <= b; ++r)
        drawn[r - a] = {vscreen[r]->fcolor, vscreen[r]->bcolor};
    int mid = k > 0 ? m : n - m;
    std::rotate(pscreen + a, pscreen + a + mid, pscreen + b + 1);
    std::rotate(drawn, drawn + mid, drawn + n);
    const int C = vtcols();
    for (int r = a; r <= b; ++r) {
        ScreenRow *vp = vscreen[r];
        vp->flags |= VF_CHANGED;
        bool fresh = k > 0 ? r > b - m : r < a + m;
        if (!fresh) {
            vp->fcolor = drawn[r - a].f;
            vp->bcolor = drawn[r - a].b;
            continue;
        }
        ScreenRow *pp = pscreen[r];
        std::memset(pp->text, ' ', static_cast<std::size_t>(C));
        pp->hl_start = NOSPAN_START;
        pp->hl_end = 0;
        pp->flags &= ~static_cast<std::uint32_t>(VF_NEW);
        vp->fcolor = vp->bcolor = -1;
    }
    ttrow = ttcol = 1000;
    return true;
}

// Scrolls the rows top..bot-1 of one window when rows of what it should
// show are already on the terminal at other rows and a scroll costs fewer
// bytes than rewriting them. A few scrolls may follow one another (a page
// that moved, then lines opened or closed inside it).
static void scroll_band(int top, int bot)
{
    int height = bot - top;
    if (height < 2 || height > MAXLINES)
        return;
    int changed = 0;
    for (int r = top; r < bot; ++r) {
        if (pscreen[r]->flags & VF_NEW)
            return;
        if (vscreen[r]->flags & VF_CHANGED)
            ++changed;
    }
    if (changed < 2)
        return;   // a scroll changes two rows at least

    std::uint64_t vh[MAXLINES], ph[MAXLINES];
    bool wanted[MAXLINES];   // rows whose virtual image differs from the terminal
    for (int r = top; r < bot; ++r)
        vh[r - top] = rowhash(vscreen[r]);
    for (int pass = 0; pass < 4; ++pass) {
        for (int r = top; r < bot; ++r) {
            ph[r - top] = rowhash(pscreen[r]);
            wanted[r - top] = !(vh[r - top] == ph[r - top] && rowsame(vscreen[r], pscreen[r])) &&
                              !rowblank(vscreen[r]);
        }
        // Each row still to draw votes for every shift that would bring
        // it from a physical row holding it.
        int votes[2 * MAXLINES] = {};
        for (int i = 0; i < height; ++i) {
            if (!wanted[i])
                continue;
            for (int j = 0; j < height; ++j)
                if (j != i && ph[j] == vh[i])
                    ++votes[j - i + height];
        }
        // The three shifts with the most votes.
        int cand[3], ncand = 0;
        for (int sh = 0; sh < 2 * height; ++sh) {
            if (votes[sh] == 0)
                continue;
            int c = ncand < 3 ? ncand++ : 3;
            while (c > 0 && votes[cand[c - 1]] < votes[sh]) {
                if (c < 3)
                    cand[c] = cand[c - 1];
                --c;
            }
            if (c < 3)
                cand[c] = sh;
        }
        int now = plancost(top, bot, top, bot - 1, 0);
        int best = now, ba = 0, bb = 0, bk = 0;
        for (int c = 0; c < ncand; ++c) {
            int k = cand[c] - height;
            // Two regions: the one that covers every row this shift brings
            // back, and the one of the longest run of such rows.
            int a = bot, b = top - 1, ra = 0, rb = -1;
            int runa = 0, runlen = 0, bestrun = 0, last = -2;
            for (int i = 0; i < height; ++i) {
                int j = i + k;
                if (!wanted[i] || j < 0 || j >= height || ph[j] != vh[i] ||
                    !rowsame(vscreen[top + i], pscreen[top + j]))
                    continue;
                a = std::min(a, top + std::min(i, j));
                b = std::max(b, top + std::max(i, j));
                if (i != last + 1) {
                    runa = i;
                    runlen = 0;
                }
                ++runlen;
                last = i;
                if (runlen > bestrun) {
                    bestrun = runlen;
                    ra = top + std::min(runa, runa + k);
                    rb = top + std::max(i, i + k);
                }
            }
            int regions[2][2] = {{a, b}, {ra, rb}};
            for (auto &rg : regions) {
                if (rg[1] - rg[0] < (k > 0 ? k : -k))
                    continue;
                int cost = plancost(top, bot, rg[0], rg[1], k);
                if (cost >= 0 && cost < best) {
                    best = cost;
                    ba = rg[0];
                    bb = rg[1];
                    bk = k;
                }
            }
        }
        if (bk == 0 || !doscroll(ba, bb, bk))
            return;
    }
}

void updscroll()
{
    if (term.scroll == nullptr)
        return;
    for (Window *wp = wheadp; wp; wp = wp->next) {
        int top = wp->top_row;
        int bot = std::min(top + wp->rows + (modeflag ? 0 : 1), vtrows());
        scroll_band(top, bot);
    }
}
