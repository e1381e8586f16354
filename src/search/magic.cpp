// MAGIC patterns: the compiler from pat to the element lists mcpat and
// tapcm (its mirror for backward scans), the matcher the scanner calls
// after a leading literal, and the single-character tests.
#include "search/search.h"

#include "command/main.h"
#include "display/display.h"
#include "edit/edit.h"
#include "text/text.h"

#include <cstring>

// ---- single characters and classes

int biteq(int c, const unsigned char *cclmap)
{
    if (c < 0 || c > 255)
        return FALSE;
    return (cclmap[c >> 3] >> (c & 7)) & 1;
}

void setbit(int c, unsigned char *cclmap)
{
    if (c >= 0 && c <= 255)
        cclmap[c >> 3] |= static_cast<unsigned char>(1 << (c & 7));
}

static int exactmode() { return (curwp->buffer->modes & MODE_EXACT) != 0; }

// A class map is CCL_BYTES long: the bit map, then the members beyond it
// (UTF-8 mode only): a count and that many ranges of first and last code.
static constexpr std::size_t CCL_MAXRANGES = NPAT;
static constexpr std::size_t CCL_BYTES = 32 + sizeof(std::int32_t) * (1 + 2 * CCL_MAXRANGES);

static std::int32_t *cclranges(const unsigned char *map)
{
    return reinterpret_cast<std::int32_t *>(const_cast<unsigned char *>(map) + 32);
}

static inline int cclhas(std::int32_t c, const unsigned char *map)
{
    if (c < 256)
        return biteq(c, map);
    const std::int32_t *r = cclranges(map);
    for (std::int32_t i = 0; i < r[0]; ++i)
        if (c >= r[1 + 2 * i] && c <= r[2 + 2 * i])
            return TRUE;
    return FALSE;
}

// Adds the codes lo to hi: the ones below 256 to the bit map, the others
// as a range (in UTF-8 mode the bit map holds code points, not bytes).
static void cclrange(std::int32_t lo, std::int32_t hi, unsigned char *map)
{
    for (std::int32_t x = lo; x <= hi && x < 256; ++x)
        setbit(x, map);
    if (hi < 256)
        return;
    std::int32_t *r = cclranges(map);
    if (static_cast<std::size_t>(r[0]) >= CCL_MAXRANGES)
        return;
    r[1 + 2 * r[0]] = lo < 256 ? 256 : lo;
    r[2 + 2 * r[0]] = hi;
    ++r[0];
}

// c or, outside EXACT mode, its other case is in the class; by bytes, or
// by characters in UTF-8 mode (U8).
template <bool U8> static int inclass(int c, const unsigned char *map)
{
    if (U8 && c >= 0x80) {
        if (cclhas(c, map))
            return TRUE;
        return !exactmode() && (cclhas(cpupper(c), map) || cclhas(cplower(c), map));
    }
    if (biteq(c, map))
        return TRUE;
    return !exactmode() && is_letter(c) && biteq(chcase(c) & 0xff, map);
}

template <bool U8> static inline int mceq_t(int c, const PatternElem *mt)
{
    switch (mt->kind & PE_MASK) {
    case PE_LITCHAR: return !U8 || (c < 0x80 && mt->lchar < 0x80) ? eq(c, mt->lchar) : cpeq(c, mt->lchar);
    case PE_ANY: return c != '\r';
    case PE_CCL: return inclass<U8>(c, mt->cclmap);
    case PE_NCCL: return !inclass<U8>(c, mt->cclmap);
    default:
        mlwrite("%%mceq: what is %d?", mt->kind);
        return FALSE;
    }
}

int mceq(int c, const PatternElem *mt)
{
    return utf8 ? mceq_t<true>(c, mt) : mceq_t<false>(c, mt);
}

// ---- discarding

static void freelist(PatternElem *list, int owns_maps)
{
    for (PatternElem *mp = list; mp->kind != PE_END; ++mp) {
        switch (mp->kind & PE_MASK) {
        case PE_LITSTRING: release(mp->str); break;
        case PE_JUMPTABLE: release(mp->table); break;
        case PE_CCL:
        case PE_NCCL:
            if (owns_maps)
                release(mp->cclmap);
            break;
        default: break;
        }
    }
    list[0].kind = PE_END;
}

void mcclear()
{
    freelist(mcpat, TRUE);   // the class maps are shared with tapcm
    freelist(tapcm, FALSE);
    for (int i = 1; i < NGROUPS; ++i) {
        release(grpmatch[i]);
        grpmatch[i] = nullptr;
    }
    release(patmatch);
    patmatch = grpmatch[0] = nullptr;
    group_count = 0;
    magical = FALSE;
}

// ---- compiling

namespace {

struct Compiler {
    const char *p;         // next pattern character
    PatternElem *mp;       // next element to fill
    PatternElem *end;      // room for the final PE_END stays
    int status = TRUE;
};

bool full(Compiler &cc)
{
    return cc.mp >= cc.end;
}

char *heapstr(const char *s, std::size_t n)
{
    char *t = static_cast<char *>(room(n + 1));
    if (t) {
        std::memcpy(t, s, n);
        t[n] = 0;
    }
    return t;
}

bool closureop(char c) { return c == '*' || c == '+' || c == '?'; }

// Whether the character at p (inside the pattern) ends a literal run.
bool endsrun(const char *p)
{
    switch (*p) {
    case 0: case '.': case '[': case '^': case '$': case '*': case '+': case '?':
        return true;
    case '\\':
        return p[1] == '(' || p[1] == ')' || p[1] == '<' || p[1] == '>';
    default:
        return false;
    }
}

// A literal run: the first character always literal, then until a
// pattern feature. A closure after two or more characters gives the last
// one back as its own element so that the closure applies to it alone.
// Bytes of the character at p: in UTF-8 mode a whole sequence.
int charlen(const char *p)
{
    if (!utf8 || static_cast<unsigned char>(*p) < 0x80)
        return 1;
    std::int32_t cp;
    auto *s = reinterpret_cast<const unsigned char *>(p);
    return u8decode(s, static_cast<std::int32_t>(std::strlen(p)), &cp);
}

// The code a literal character element holds: its byte, or in UTF-8 mode
// its code point (a lone byte as U8_LONE + byte).
int charcode(const char *p, int len)
{
    auto *s = reinterpret_cast<const unsigned char *>(p);
    if (!utf8 || s[0] < 0x80)
        return s[0];
    std::int32_t cp;
    u8decode(s, len, &cp);
    return cp == U8_BAD ? U8_LONE + s[0] : cp;
}

void litmake(Compiler &cc)
{
    char run[NPAT + 4];
    int n = 0;
    int nchars = 0;
    int lastat = 0;               // where the run's last character starts
    do {
        if (*cc.p == '\\' && cc.p[1]) {
            magical = TRUE;
            ++cc.p;
        }
        lastat = n;
        ++nchars;
        for (int k = charlen(cc.p); k > 0; --k)
            run[n++] = *cc.p++;
    } while (!endsrun(cc.p) && n < NPAT - 1);
    int split = nchars >= 2 && closureop(*cc.p) ? 1 : 0;
    int strn = split ? lastat : n;
    if (nchars - split == 1) {
        cc.mp->kind = PE_LITCHAR;
        cc.mp->lchar = charcode(run, strn);
    } else {
        cc.mp->str = heapstr(run, static_cast<std::size_t>(strn));
        cc.mp->kind = cc.mp->str ? PE_LITSTRING : PE_END;
        if (!cc.mp->str) {
            mlabort("%%Out of memory");
            cc.status = FALSE;
            return;
        }
        for (int i = 0; utf8 && i < strn; ++i)
            if (static_cast<unsigned char>(run[i]) >= 0x80)
                cc.mp->kind = PE_LITSTRING | PE_CHARS;
    }
    ++cc.mp;
    if (split) {
        if (full(cc)) {
            cc.status = FALSE;
            return;
        }
        cc.mp->kind = PE_LITCHAR;
        cc.mp->lchar = charcode(run + lastat, n - lastat);
        ++cc.mp;
    }
}

// The code of the class member at p (charcode); p is left on its last byte.
int cclchar(const char *&p)
{
    int len = charlen(p);
    int c = charcode(p, len);
    p += len - 1;
    return c;
}

// A class "[...]" or "[^...]"; p is at the "[" and is left after the "]".
void cclmake(Compiler &cc)
{
    auto *map = static_cast<unsigned char *>(room(CCL_BYTES));
    if (!map) {
        mlabort("%%Out of memory");
        cc.status = FALSE;
        return;
    }
    std::memset(map, 0, CCL_BYTES);
    cc.mp->kind = PE_CCL;
    cc.mp->cclmap = map;
    ++cc.mp;                      // owned by the list from here on
    const char *p = cc.p + 1;
    if (*p == '^') {
        cc.mp[-1].kind = PE_NCCL;
        ++p;
    }
    int prev = -1;                // the member before, for ranges
    bool first = true;
    for (; *p && *p != ']'; ++p, first = false) {
        int c = static_cast<unsigned char>(*p);
        if (c == '\\' && p[1]) {
            ++p;
            c = cclchar(p);
        } else if (c == '-' && !first && p[1] != ']' && p[1] && prev != '[') {
            const char *q = p + 1;
            if (*q == '\\' && q[1])
                ++q;
            int hi = cclchar(q);
            if (prev >= 0 && prev <= hi) {
                cclrange(prev, hi, map);
                prev = hi;
                p = q;
                continue;
            }
        } else {
            c = cclchar(p);
        }
        cclrange(c, c, map);
        prev = c;
    }
    if (!*p) {
        mlwrite("%%Character class not ended");
        cc.status = FALSE;
        return;
    }
    if (first) {
        mlwrite("%%No characters in character class");
        cc.status = FALSE;
        return;
    }
    cc.p = p + 1;
}

// Builds tapcm from mcpat: the elements in reverse order, literal strings
// reversed in their own copies. The class maps are shared.
bool mirror(int n)
{
    for (int i = 0; i < n; ++i) {
        PatternElem e = mcpat[n - 1 - i];
        if ((e.kind & PE_MASK) == PE_LITSTRING) {
            e.str = heapstr(e.str, std::strlen(e.str));
            if (!e.str) {
                tapcm[i].kind = PE_END;
                mlabort("%%Out of memory");
                return false;
            }
            strrev(e.str);
        }
        tapcm[i] = e;
        tapcm[i + 1].kind = PE_END;
    }
    tapcm[n].kind = PE_END;
    return true;
}

// A leading literal string becomes a skip table the scanner can jump with.
void jumpfirst(PatternElem *list)
{
    // (A literal of characters beyond ASCII is matched by characters.)
    if (list[0].kind != PE_LITSTRING)
        return;
    auto *tbl = static_cast<DeltaTable *>(room(sizeof(DeltaTable)));
    if (!tbl)
        return;
    make_delta(list[0].str, tbl);
    release(list[0].str);
    list[0].kind = PE_JUMPTABLE;
    list[0].table = tbl;
}

} // namespace

int mcstr()
{
    mcclear();
    mcutf8 = utf8;
    Compiler cc{pat, mcpat, mcpat + NMCPAT - 1};
    int open[NGROUPS];
    int nopen = 0;
    bool can_close = false;       // the last element may take a closure
    // An element of one pattern character: closable says whether a
    // closure may follow it.
    auto element = [&](int kind, bool closable) {
        cc.mp->kind = static_cast<std::int16_t>(kind);
        ++cc.mp;
        ++cc.p;
        magical = TRUE;
        can_close = closable;
    };
    while (*cc.p && cc.status == TRUE) {
        if (full(cc)) {
            cc.status = FALSE;
            break;
        }
        const char *p = cc.p;
        bool took_closure = false;
        switch (*p) {
        case '.':
            element(PE_ANY, true);
            continue;
        case '[':
            magical = TRUE;
            cclmake(cc);
            can_close = true;
            continue;
        case '^':
            if (p == pat) {
                element(PE_BOL, false);
                continue;
            }
            break;
        case '$':
            if (p[1] == 0) {
                element(PE_EOL, false);
                continue;
            }
            break;
        case '*': case '+': case '?':
            if (can_close) {
                cc.mp[-1].kind = static_cast<std::int16_t>(
                    cc.mp[-1].kind | (*p == '*' ? PE_CLOSURE : *p == '+' ? PE_CLOSURE1 : PE_ZEROONE));
                ++cc.p;
                magical = TRUE;
                can_close = false;
                took_closure = true;
            }
            break;
        case '\\':
            if (p[1] == '(') {
                if (group_count >= NGROUPS - 1) {
                    mlwrite("Too many groups");
                    cc.status = FALSE;
                    continue;
                }
                open[nopen++] = ++group_count;
                cc.mp->kind = PE_GRPBEG;
                cc.mp->group = group_count;
            } else if (p[1] == ')' && nopen > 0) {
                cc.mp->kind = PE_GRPEND;
                cc.mp->group = open[--nopen];
            } else if (p[1] == '<') {
                cc.mp->kind = PE_BOW;
            } else if (p[1] == '>') {
                cc.mp->kind = PE_EOW;
            } else {
                break;
            }
            ++cc.mp;
            cc.p += 2;
            magical = TRUE;
            can_close = false;
            continue;
        default:
            break;
        }
        if (took_closure)
            continue;
        litmake(cc);
        can_close = true;
    }
    if (cc.status == TRUE && *cc.p)
        cc.status = FALSE;        // more elements than the list holds
    cc.mp->kind = PE_END;
    if (cc.status == TRUE && nopen > 0) {
        mlwrite("Group not ended");
        cc.status = FALSE;
    }
    if (cc.status == TRUE && !mirror(static_cast<int>(cc.mp - mcpat)))
        cc.status = FALSE;
    if (cc.status != TRUE) {
        mcclear();
        return FALSE;
    }
    jumpfirst(mcpat);
    jumpfirst(tapcm);
    return TRUE;
}

// ---- matching

// Zero-width tests: anchors and word boundaries.
static int atpoint(int kind, Line *lp, int off)
{
    switch (kind) {
    case PE_BOL: return off == 0;
    case PE_EOL: return off == lp->length;
    case PE_BOW: return inwordat(lp, off) && (off == 0 || !inwordbefore(lp, off));
    case PE_EOW: return !inwordat(lp, off) && off > 0 && inwordbefore(lp, off);
    default: return FALSE;
    }
}

// A closure element: take as many characters as match, then back off one
// at a time until the rest of the list matches.
// Matching is built twice: by bytes, and by characters for UTF-8 mode
// (U8), so that the byte matcher stays as fast as it was.
template <bool U8> static int amatch_t(PatternElem *mcptr, int dir, Line **lpp, int *offp);

// One character in the scan direction and the bytes it took.
template <bool U8> static inline int readc(Line **lpp, int *offp, int dir, int *len)
{
    if (!U8) {
        *len = 1;
        return nextch(lpp, offp, dir);
    }
    Line *was = *lpp;
    int wasoff = *offp;
    int c = nextcp(lpp, offp, dir);
    *len = stepped(was, wasoff, *lpp, *offp);
    return c;
}

template <bool U8> static int closure(PatternElem *mcptr, int dir, Line **lpp, int *offp)
{
    int kind = mcptr->kind;
    Line *lp = *lpp;
    int off = *offp;
    int base = matchlen;
    long most = kind & PE_ZEROONE ? 1 : -1;
    long k = 0;
    long taken = 0;               // bytes of the k characters
    while (k != most) {
        Line *tl = lp;
        int to = off;
        int len;
        int c = readc<U8>(&tl, &to, dir, &len);
        if (c < 0 || !mceq_t<U8>(c, mcptr))
            break;
        taken += len;
        lp = tl;
        off = to;
        ++k;
    }
    long least = kind & PE_CLOSURE1 ? 1 : 0;
    for (; k >= least && !search_interrupted(); --k) {
        matchlen = base + static_cast<int>(taken);
        Line *tl = lp;
        int to = off;
        if (amatch_t<U8>(mcptr + 1, dir, &tl, &to)) {
            *lpp = tl;
            *offp = to;
            return TRUE;
        }
        if (k > least) {
            int len;
            readc<U8>(&lp, &off, dir ^ 1, &len);
            taken -= len;
        }
    }
    matchlen = base;
    return FALSE;
}

template <bool U8> static int amatch_t(PatternElem *mcptr, int dir, Line **lpp, int *offp)
{
    Line *lp = *lpp;
    int off = *offp;
    int entry = matchlen;
    for (; mcptr->kind != PE_END; ++mcptr) {
        int kind = mcptr->kind;
        if (kind & PE_CLOSURES) {
            if (!closure<U8>(mcptr, dir, &lp, &off))
                goto fail;
            *lpp = lp;
            *offp = off;
            return TRUE;
        }
        switch (kind) {
        case PE_LITSTRING:
        case PE_LITSTRING | PE_CHARS: {
            int n = U8 && kind != PE_LITSTRING ? liteq_u8(&lp, &off, mcptr->str, dir)
                                                : liteq_bytes(&lp, &off, mcptr->str, dir);
            if (!n)
                goto fail;
            matchlen += n;
            break;
        }
        case PE_LITCHAR: case PE_ANY: case PE_CCL: case PE_NCCL: {
            int len;
            int c = readc<U8>(&lp, &off, dir, &len);
            if (c < 0 || !mceq_t<U8>(c, mcptr))
                goto fail;
            matchlen += len;
            break;
        }
        case PE_BOL: case PE_EOL: case PE_BOW: case PE_EOW:
            if (!atpoint(kind, lp, off))
                goto fail;
            break;
        case PE_GRPBEG: {
            GroupReg &g = group_reg[mcptr->group];
            g.line = lp;
            g.off = off;
            g.size = dir == FORWARD ? -matchlen : matchlen;
            break;
        }
        case PE_GRPEND:
            group_len[mcptr->group] = dir == FORWARD ? matchlen : -matchlen;
            break;
        default:
            mlwrite("%%mceq: what is %d?", kind);
            goto fail;
        }
    }
    *lpp = lp;
    *offp = off;
    return TRUE;
fail:
    matchlen = entry;
    return FALSE;
}

int amatch(PatternElem *mcptr, int dir, Line **lpp, int *offp)
{
    return utf8 ? amatch_t<true>(mcptr, dir, lpp, offp) : amatch_t<false>(mcptr, dir, lpp, offp);
}
