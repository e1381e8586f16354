// Values of the command language: number and truth texts, token
// evaluation, user variables and the environment variables.
#include "language/language.h"

#include "command/bind.h"
#include "command/commands.h"
#include "command/input.h"
#include "command/keyboard.h"
#include "command/main.h"
#include "display/display.h"
#include "edit/edit.h"
#include "files/files.h"
#include "search/search.h"
#include "text/text.h"
#include "text/utf8.h"
#include "version.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// ---- conversions

int asc_int(const char *s)
{
    // Blanks, then a "-", then a "+" are each optional, so "-+5" reads as -5. Reading stops at the
    // first byte that is not a digit: "12abc" gives 12, while "abc" and an empty text give 0.
    while (*s == ' ' || *s == '\t')
        ++s;
    bool neg = false;
    if (*s == '-') {
        neg = true;
        ++s;
    }
    if (*s == '+')
        ++s;
    // The sum is kept unsigned so that a number too long for an int wraps around in a defined way;
    // negating it below is done unsigned for the same reason.
    unsigned int r = 0;
    while (*s >= '0' && *s <= '9')
        r = r * 10u + static_cast<unsigned>(*s++ - '0');
    if (neg)
        r = 0u - r;
    return static_cast<int>(r);
}

// Reads a number as asc_int does, but from no more of the text than an argument buffer could have
// held, so a long value gives the same number whether or not it was copied through such a buffer
// first. Short texts are read in place.
int argnum(const char *s)
{
    // An argument's buffer holds only the first NSTRING - 1 bytes.
    if (strnlen(s, NSTRING) < NSTRING)
        return asc_int(s);
    char cut[NSTRING];
    std::memcpy(cut, s, NSTRING - 1);
    cut[NSTRING - 1] = 0;
    return asc_int(cut);
}

// Writes n in base ten to out and returns out. The longest result is that of the smallest long
// long, a sign and 19 digits, so out needs 21 bytes with the NUL.
char *decimal(long long n, char *out)
{
    // The two digits of v, for v from 0 to 99, stand at 2 * v, which lets the loop below divide
    // once for two digits.
    static constexpr char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    // Filled from its end towards its start, with i at the first digit written. For 12345 the loop
    // stores "45", then "23", the rest is the single digit 1, and i ends at 19, leaving 5 bytes to
    // copy.
    char tmp[24];
    int i = 24;
    // Negated as an unsigned value, because the smallest long long has no positive counterpart in
    // its own type.
    unsigned long long u = n < 0 ? 0ull - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    while (u >= 100) {
        unsigned d = static_cast<unsigned>(u % 100) * 2;
        u /= 100;
        tmp[--i] = pairs[d + 1];
        tmp[--i] = pairs[d];
    }
    // What is left is below 100. Two digits come from the table again, while a single one is
    // written alone so that no leading zero appears; this also gives "0" for zero.
    if (u >= 10) {
        unsigned d = static_cast<unsigned>(u) * 2;
        tmp[--i] = pairs[d + 1];
        tmp[--i] = pairs[d];
    } else {
        tmp[--i] = static_cast<char>('0' + u);
    }
    int k = 0;
    if (n < 0)
        out[k++] = '-';
    std::memcpy(out + k, tmp + i, static_cast<std::size_t>(24 - i));
    out[k + 24 - i] = 0;
    return out;
}

char *long_asc(long n)
{
    // The text stays valid until the next call of this function. int_asc has a buffer of its own,
    // so the two do not overwrite each other.
    static char buf[24];
    return decimal(n, buf);
}

char *int_asc(int n)
{
    static char buf[24];
    return decimal(n, buf);
}

// The truth of a text: the first letter decides for a capital F or T, and anything else is true
// when it reads as a number other than 0. Thus "5" is true, and "0", "" and "true" in small
// letters are false.
int stol(const char *s)
{
    if (*s == 'F')
        return FALSE;
    if (*s == 'T')
        return TRUE;
    return asc_int(s) != 0;
}

// The same rule as stol, except that the number is read by argnum and so from the first NSTRING -
// 1 bytes only.
int argtruth(const char *s)
{
    if (*s == 'F')
        return FALSE;
    if (*s == 'T')
        return TRUE;
    return argnum(s) != 0;
}

const char *ltos(int b) { return b ? truem : falsem; }

const char *fixnull(const char *s) { return s ? s : ""; }

char *mkupper(char *s)
{
    for (char *p = s; *p; ++p)
        *p = static_cast<char>(upperc(static_cast<unsigned char>(*p)));
    return s;
}

char *mklower(char *s)
{
    for (char *p = s; *p; ++p)
        *p = static_cast<char>(lowerc(static_cast<unsigned char>(*p)));
    return s;
}

// Cuts blanks and tabs off the end, in place; those at the start stay. A text of nothing but
// blanks becomes empty.
char *trimstr(char *s)
{
    std::size_t n = std::strlen(s);
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t'))
        --n;
    s[n] = 0;
    return s;
}

// Tells whether the whole text has the form of a number: blanks, one sign, digits with at most one
// point, blanks. The digits are optional, so an empty text and a lone sign pass too. "1.5" passes,
// though asc_int reads only the 1 of it; "1.2.3" and "12a" do not.
int is_num(const char *s)
{
    while (*s == ' ' || *s == '\t')
        ++s;
    if (*s == '+' || *s == '-')
        ++s;
    if ((*s >= '0' && *s <= '9') || *s == '.') {
        bool point = false;
        while ((*s >= '0' && *s <= '9') || *s == '.') {
            if (*s == '.') {
                if (point)
                    return FALSE;
                point = true;
            }
            ++s;
        }
    }
    while (*s == ' ' || *s == '\t')
        ++s;
    return *s == 0;
}

// Gives the place of the first match counted from 1, or 0 for none: "ll" in "hello" gives 3. The
// current buffer's exact mode decides whether case matters, and without a current buffer it does
// not.
int sindex(const char *source, const char *pattern)
{
    bool exact = curbp && (curbp->modes & MODE_EXACT);
    // Folding case in UTF-8 text needs whole characters, so that goes to u8foldindex. An exact
    // search can compare bytes in either mode.
    if (utf8 && !exact)
        return u8foldindex(source, pattern);
    auto same = [exact](unsigned char a, unsigned char b) {
        return exact ? a == b : lowerc(a) == lowerc(b);
    };
    for (const char *sp = source; *sp; ++sp) {
        const char *cp = sp;
        const char *tp = pattern;
        while (*cp && *tp && same(static_cast<unsigned char>(*cp), static_cast<unsigned char>(*tp))) {
            ++cp;
            ++tp;
        }
        // The pattern was used up, so it matched in full. An empty pattern therefore matches at 1,
        // but in an empty source the outer loop never starts and the result is 0.
        if (*tp == 0)
            return static_cast<int>(sp - source) + 1;
    }
    return 0;
}

// ---- tokens

int gettyp(const char *token)
{
    // The first byte alone decides the kind. A negative number such as "-5" counts as TOK_COMMAND,
    // which does no harm in getval, where literals and commands alike stand for themselves.
    switch (*token) {
    case 0: return TOK_NULL;
    case '@': return TOK_ARG;
    case '#': return TOK_BUFFER;
    case '%': return TOK_USERVAR;
    case '$': return TOK_ENVVAR;
    case '&': return TOK_FUNCTION;
    case '!': return TOK_DIRECTIVE;
    case '*': return TOK_LABEL;
    case '"': return TOK_STRING;
    default:
        if (*token >= '0' && *token <= '9')
            return TOK_LITERAL;
        return TOK_COMMAND;
    }
}

// '#name': the next line of the buffer, from its saved point.
static const char *buffer_line(char *name)
{
    // Holds the line returned, until the next '#' token is evaluated.
    static char buf[NSTRING];
    // The name is a token itself and is evaluated first, so the buffer's name may come from a
    // variable or a string.
    const char *bname = getval(name);
    if (bname == nullptr)
        return nullptr;
    Buffer *bp = bfind(bname, FALSE, 0);
    if (bp == nullptr)
        return nullptr;
    // For the current buffer the live point is the window's, so it is copied into the buffer
    // before reading and the moved point is copied back afterwards. Without this the read would
    // start from an old place and the cursor would not follow.
    bool shown = bp == curbp && curwp && curwp->buffer == bp;
    if (shown) {
        bp->point_line = curwp->point_line;
        bp->point_offset = curwp->point_offset;
    }
    Line *lp = bp->point_line;
    // The header line marks the end of the buffer. The text "<END>" tells the macro so, while a
    // null result means that the name or the buffer could not be had.
    if (lp == nullptr || lp == bp->header)
        return "<END>";
    std::int32_t off = bp->point_offset;
    if (off > lp->length)
        off = lp->length;
    std::int32_t n = lp->length - off;
    // A line longer than the buffer is cut, and its rest is not delivered by the next read, since
    // point moves to the next line below.
    if (n > NSTRING - 1)
        n = NSTRING - 1;
    std::memcpy(buf, ltext(lp) + off, static_cast<std::size_t>(n));
    buf[n] = 0;
    bp->point_line = lp->next;
    bp->point_offset = 0;
    if (shown) {
        curwp->point_line = bp->point_line;
        curwp->point_offset = 0;
        curwp->flags |= WF_MOVE;
    }
    return buf;
}

// Evaluates one token. The result may point into the token itself, into a variable's block or into
// a static buffer that a later evaluation overwrites, so a caller that needs it for longer must
// copy it. Null means there is no value: an aborted prompt, a directive or a label, or a '#' token
// whose buffer was not found.
const char *getval(char *token)
{
    static char argbuf[NSTRING];
    switch (gettyp(token)) {
    case TOK_NULL:
        return "";
    case TOK_ARG: {
        const char *prompt = getval(token + 1);
        if (prompt == nullptr)
            prompt = "";
        // The prompt is copied because a nested '@' token returns argbuf, the very buffer that
        // nextarg is about to fill with the answer.
        char pbuf[NSTRING];
        bytecopy(pbuf, prompt, NSTRING - 1);
        // clexec is off for this one call and put back before the status is looked at, so an abort
        // leaves it as it was too.
        int oldclexec = clexec;
        clexec = FALSE;
        int status = nextarg(pbuf, argbuf, NSTRING, ctoec('\r'));
        clexec = oldclexec;
        if (status == ABORT)
            return nullptr;
        // A failed but not aborted prompt counts as an empty answer, and what an earlier call left
        // in argbuf is not returned.
        if (status != TRUE)
            argbuf[0] = 0;
        return argbuf;
    }
    case TOK_BUFFER:
        return buffer_line(token + 1);
    case TOK_USERVAR:
        return gtusr(token + 1);
    case TOK_ENVVAR:
        return gtenv(token + 1);
    case TOK_FUNCTION:
        return gtfun(token + 1);
    case TOK_DIRECTIVE:
    case TOK_LABEL:
        return nullptr;
    case TOK_STRING:
        return token + 1;
    default:
        return token;
    }
}

// ---- user variables

VarTable *push_locals(int size, Buffer *owner)
{
    // Makes a table with room for size variables and puts it at the head of the chain, so its
    // names hide equal ones in the tables behind it. A size of 0 or less gives a table that can
    // hold none. On null the chain is unchanged.
    if (size < 0)
        size = 0;
    auto *vt = static_cast<VarTable *>(room(sizeof(VarTable)));
    if (vt == nullptr)
        return nullptr;
    vt->vars = nullptr;
    if (size > 0) {
        vt->vars = static_cast<UserVar *>(room(sizeof(UserVar) * static_cast<std::size_t>(size)));
        if (vt->vars == nullptr) {
            release(vt);
            return nullptr;
        }
        // An empty name marks a free entry, and the searches stop at the first one, so the entries
        // must start out zeroed.
        std::memset(vt->vars, 0, sizeof(UserVar) * static_cast<std::size_t>(size));
    }
    vt->size = size;
    vt->owner = owner;
    vt->next = uv_head;
    uv_head = vt;
    // A new serial number makes each VarCache filled earlier out of date, since a name may now be
    // found in another table.
    ++var_serial;
    return vt;
}

void pop_locals()
{
    // Takes off the innermost table with its values. The global table is the end of the chain and
    // stays, so a call too many does nothing.
    VarTable *vt = uv_head;
    if (vt == nullptr || vt == uv_global)
        return;
    // A cache may still point to this table. The new serial number keeps gtusr_at, usrnum_find and
    // findvar_at from using that pointer once the block is released.
    ++var_serial;
    uv_head = vt->next;
    for (int i = 0; i < vt->size; ++i)
        if (vt->vars[i].value)
            release(vt->vars[i].value);
    if (vt->vars)
        release(vt->vars);
    release(vt);
}

void varinit()
{
    // The environment is read on each call, but the global table is made only once, so calling
    // this again keeps the variables. While that table is missing, a later call tries again.
    reparse = std::getenv("KADRE_REPARSE") != nullptr;
    if (uv_global)
        return;
    uv_head = nullptr;
    uv_global = push_locals(NGLOBALS, nullptr);
}

static bool same_name(const char *a, const char *b)
{
    // Names count as equal when their first NVSIZE bytes are, which is also the limit given when
    // new_var stores one.
    return std::strncmp(a, b, NVSIZE) == 0;
}

// Finds the innermost variable of that name: its table and index, or a
// null table.
static VarCache lookup_user(const char *name)
{
    // Names are packed at the front of a table, so the first empty one ends the search there.
    for (VarTable *vt = uv_head; vt; vt = vt->next)
        for (int i = 0; i < vt->size && vt->vars[i].name[0]; ++i)
            if (same_name(vt->vars[i].name, name))
                return VarCache{vt, i, var_serial};
    // A miss is kept with the serial number as well. It stays true until a variable is made or a
    // table pushed or popped, and each of these raises the number.
    return VarCache{nullptr, 0, var_serial};
}

// Gives a variable's text, first writing it from num when svar_num left that undone. The block has
// room for it because svar_num saw to that. A variable made but never assigned gives null.
const char *uvtext(UserVar &uv)
{
    if (uv.stale) {
        decimal(uv.num, uv.value);
        uv.stale = false;
    }
    return uv.value;
}

static const char *uservalue(const VarCache &vc)
{
    // A name not found and a variable without a value look the same to a macro: both read as
    // errorm.
    if (vc.table == nullptr)
        return errorm;
    const char *v = uvtext(vc.table->vars[vc.index]);
    return v ? v : errorm;
}

const char *gtusr(const char *name) { return uservalue(lookup_user(name)); }

// As gtusr, but the search is skipped while the cache is current. The cache does not record which
// name it was filled for, so each VarCache must serve one name only. A new value needs no new
// search, because the cache holds the variable's place and not its text.
const char *gtusr_at(const char *name, VarCache *vc)
{
    if (vc->serial != var_serial)
        *vc = lookup_user(name);
    return uservalue(*vc);
}

// The variable's value as a number. It is worked out from the text on the first read and kept in
// num until svar stores a new text and clears numok, so a loop counter is not parsed again on each
// pass.
int usrnum_find(const char *name, VarCache *vc)
{
    if (vc->serial != var_serial)
        *vc = lookup_user(name);
    if (vc->table == nullptr)
        return 0;   // "ERROR"
    UserVar &uv = vc->table->vars[vc->index];
    if (!uv.numok) {
        uv.num = uv.value ? argnum(uv.value) : 0;
        uv.numok = true;
    }
    return uv.num;
}

// ---- environment variables

namespace {

// One environment variable. Both functions work on the live state of the editor; the text from get
// may lie in a shared buffer, and the status from set becomes the result of svar.
struct EnvVar {
    const char *name;
    const char *(*get)();
    int (*set)(const char *v);
};

// Shared by the getters that go through text(), so the value of one is gone once another is read.
char envbuf[NFILEN];

const char *num(long v) { return long_asc(v); }

const char *text(const char *s)
{
    bytecopy(envbuf, s, sizeof envbuf - 1);
    return envbuf;
}

// The flags are added to those already set, so redraw work still pending for a window is not lost.
void redraw_all(int flags)
{
    for_each_window([flags](Window *wp) { wp->flags |= static_cast<unsigned char>(flags); });
}

const char *hookname(const KeyBinding &kb)
{
    if (kb.kind == BIND_NONE)
        return "";
    const char *n = getfname(&kb);
    return n ? n : "";
}

int sethook(KeyBinding &kb, const char *v)
{
    set_key(&kb, v);
    return TRUE;
}

const char *keyname(int code)
{
    static char kbuf[NCMDSTR + 1];
    return cmdstr(code, kbuf);
}

// Works on a copy because v is const and stock is given a buffer it can write to.
int parsekey(const char *v)
{
    char kbuf[NSTRING];
    bytecopy(kbuf, v, NSTRING - 1);
    return stock(kbuf);
}

int nwindows()
{
    int n = 0;
    for (Window *wp = wheadp; wp; wp = wp->next)
        ++n;
    return n;
}

// The current window's place in the list, counted from 1. $curwind reads this and passes the
// number set to next_window.
int window_number()
{
    int n = 1;
    for (Window *wp = wheadp; wp && wp != curwp; wp = wp->next)
        ++n;
    return n;
}

// The row of point within the window, counted from 1 at its top line. The lines form a ring, so
// when point does not come after the top line the walk ends at the header instead of going round.
int window_row()
{
    int row = 1;
    for (Line *lp = curwp->top_line; lp != curwp->point_line; lp = lp->next) {
        ++row;
        if (lp == curbp->header || row > 100000)
            break;
    }
    return row;
}

// The current kill buffer as one text, cut at NSTRING - 1 bytes. Its chunks are read in order from
// the head of the list.
const char *killtext()
{
    static char kbuf[NSTRING];
    int n = 0;
    int k = kill_index;
    for (KillChunk *kp = kbufh[k]; kp && n < NSTRING - 1; kp = kp->next) {
        bool first = kp == kbufh[k];
        // A skip count applies to the first chunk only and says where its text starts. With a skip
        // of 10 and two chunks, bytes 10 to KBLOCK - 1 of the first are followed by the first
        // kused bytes of the second.
        int from = first && kskip[k] > 0 ? kskip[k] : 0;
        // kused tells the fill of the last chunk. A lone chunk with a skip is the exception: its
        // text runs up to the end of the block.
        int to = kp->next ? KBLOCK : (first && kskip[k] > 0 ? KBLOCK : kused[k]);
        for (int i = from; i < to && n < NSTRING - 1; ++i)
            kbuf[n++] = kp->text[i];
    }
    kbuf[n] = 0;
    return kbuf;
}

const char *regiontext()
{
    // Holds the region's text until the next call, cut at NSTRING - 1 bytes. Without a mark the
    // result is errorm.
    static char rbuf[NSTRING];
    Line *ml = curwp->mark_line[0];
    if (ml == nullptr)
        return errorm;
    std::int32_t mo = curwp->mark_offset[0];
    Line *pl = curwp->point_line;
    std::int32_t po = curwp->point_offset;
    // Find which end comes first by walking forward from point.
    bool mark_after = false;
    if (ml == pl) {
        mark_after = mo >= po;
    } else {
        for (Line *lp = pl->next; lp != pl; lp = lp->next) {
            if (lp == ml) {
                mark_after = true;
                break;
            }
            if (lp == curbp->header)
                break;
        }
        if (!mark_after && ml == curbp->header)
            mark_after = true;
    }
    Line *lp = mark_after ? pl : ml;
    std::int32_t off = mark_after ? po : mo;
    Line *el = mark_after ? ml : pl;
    std::int32_t eo = mark_after ? mo : po;
    int n = 0;
    // Copies from the start place up to but not including the end place. Being past the end of a
    // line gives a '\r' for the line break, so a region over "ab" and "c" reads as "ab\rc".
    while (n < NSTRING - 1 && !(lp == el && off >= eo)) {
        if (off >= lp->length) {
            if (lp == curbp->header)
                break;
            rbuf[n++] = '\r';
            lp = lp->next;
            off = 0;
        } else {
            rbuf[n++] = static_cast<char>(lgetc(lp, off++));
        }
    }
    rbuf[n] = 0;
    return rbuf;
}

const char *linetext()
{
    // Holds a copy of the line without a line break; a line longer than NSTRING - 1 bytes is cut.
    static char lbuf[NSTRING];
    Line *lp = curwp->point_line;
    std::int32_t n = lp->length < NSTRING - 1 ? lp->length : NSTRING - 1;
    std::memcpy(lbuf, ltext(lp), static_cast<std::size_t>(n));
    lbuf[n] = 0;
    return lbuf;
}

// In character mode the character at point is its code point; setting it
// replaces that character's whole sequence (its combining marks stay).
static int curcharcode()
{
    Line *lp = curwp->point_line;
    std::int32_t off = curwp->point_offset;
    // Point behind the last character stands on the line break, which reads as '\r', the same
    // value that setcurchar takes for one.
    if (off >= lp->length)
        return '\r';
    return lcodeat(lp, off);
}

int setcurchar(const char *v)
{
    // In byte mode only the low eight bits count, so 321 is the same as 65. In UTF-8 mode the full
    // code is used where it can be encoded.
    int code = asc_int(v);
    int c = code & 0xff;
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    unsigned char seq[4] = {static_cast<unsigned char>(c), 0, 0, 0};
    int len = 1;
    // The number of bytes to remove: one in byte mode or at the end of a line, otherwise the
    // length of the UTF-8 sequence at point.
    long old = 1;
    if (utf8) {
        // Codes from 0x80 up take more than one byte: 233 becomes C3 A9 and len is 2. A code that
        // u8encode rejects with 0 falls back to its low byte.
        if (code >= 0x80 && (len = u8encode(code, seq)) == 0) {
            seq[0] = static_cast<unsigned char>(c);
            len = 1;
        }
        Line *lp = curwp->point_line;
        std::int32_t off = curwp->point_offset;
        if (off < lp->length) {
            std::int32_t cp;
            old = u8decode(ltext(lp) + off, lp->length - off, &cp);
        }
    }
    if (ldelete(old, FALSE) != TRUE)
        return FALSE;
    // The length is tested too because the low byte alone can mislead: 269 is 0x10D, whose low
    // byte is '\r', but in UTF-8 mode it is a letter of two bytes. After a real line break point
    // goes back in front of it, so it stays on the new character.
    if (c == '\r' && len == 1) {
        int status = lnewline();
        if (status == TRUE)
            backward_character(FALSE, 1);
        return status;
    }
    int status = TRUE;
    for (int i = 0; i < len && status == TRUE; ++i)
        status = linsert(1, seq[i]);
    if (status == TRUE)
        curwp->point_offset -= len;   // back to the start of the new character
    return status;
}

// The lastflag seen when $target was last read, kept for the next time it is set.
int saved_flags = 0;

// The place in this table is the colour number, so both spellings of grey are kept, as the
// separate numbers 7 and 8.
const char *colornames[16] = {"BLACK", "RED", "GREEN", "YELLOW", "BLUE", "MAGENTA", "CYAN", "GREY",
                              "GRAY", "LRED", "LGREEN", "LYELLOW", "LBLUE", "LMAGENTA", "LCYAN", "WHITE"};

int deskcolor = 0;   // stored and read back; the display does not use it

int setdeskcolor(const char *v)
{
    // The name is compared in capitals, on a copy: "lred" becomes "LRED" and stores 9. An unknown
    // name leaves the colour alone and still returns TRUE.
    char cbuf[NSTRING];
    bytecopy(cbuf, v, NSTRING - 1);
    mkupper(cbuf);
    for (int i = 0; i < 16; ++i)
        if (std::strcmp(cbuf, colornames[i]) == 0) {
            deskcolor = i;
            sgarbf = TRUE;
            return TRUE;
        }
    return TRUE;
}

const char *wchars()
{
    // Room for the byte values 1 to 255 and the NUL. Value 0 is left out because it would end the
    // text. While the list is off the result is empty.
    static char wbuf[257];
    int n = 0;
    if (wlflag)
        for (int c = 1; c < 256; ++c)
            if (wordlist[c])
                wbuf[n++] = static_cast<char>(c);
    wbuf[n] = 0;
    return wbuf;
}

int setwchars(const char *v)
{
    // An empty text turns the list off without touching the table. Any other text replaces the
    // whole table, so characters listed before and not named again are dropped.
    if (*v == 0) {
        wlflag = FALSE;
        return TRUE;
    }
    std::memset(wordlist, 0, sizeof wordlist);
    for (const char *p = v; *p; ++p)
        wordlist[static_cast<unsigned char>(*p)] = TRUE;
    wlflag = TRUE;
    return TRUE;
}

int setundoflag(const char *v)
{
    int b = stol(v);
    // The undo records of each buffer are dropped only when the setting really changes; storing
    // the same value again keeps them.
    if (b != undoflag)
        for (Buffer *bp = bheadp; bp; bp = bp->next)
            undo_zot(bp);
    undoflag = b;
    return TRUE;
}

const char *timetext()
{
    static char tbuf[32];
    std::time_t now = std::time(nullptr);
    const char *s = std::ctime(&now);
    // ctime ends its 24 characters with a newline, which the limit leaves off.
    bytecopy(tbuf, s ? s : "", 24);
    return tbuf;
}

// $line: the text of point's line is replaced by iline.
static int putctext(const char *iline)
{
    // The kill starts at the front of the line so that all of its text goes. The new text is then
    // closed with a line break of its own, and previous_line brings point back onto it. A failed
    // kill or insertion ends the work at that step.
    curwp->point_offset = 0;
    int status = kill_to_end_of_line(TRUE, 1);
    if (status != TRUE)
        return status;
    status = linstr(iline);
    if (status != TRUE)
        return status;
    status = lnewline();
    previous_line(TRUE, 1);
    return status;
}


int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// These macros build table entries from lambdas without captures, which turn into plain function
// pointers; var must therefore be a global and not a local. A truth value reads back as truem or
// falsem, whatever text was stored.
#define BOOLVAR(nm, var) \
    {nm, [] { return ltos(var); }, [](const char *v) { var = stol(v); return TRUE; }}
// Stores the number without a range check. A variable with limits has its entry written out in the
// table.
#define NUMVAR(nm, var) \
    {nm, [] { return num(var); }, [](const char *v) { var = asc_int(v); return TRUE; }}
// The limit comes from sizeof var, so var must be an array; with a pointer it would be the size of
// the pointer.
#define TEXTVAR(nm, var) \
    {nm, [] { return text(var); }, [](const char *v) { bytecopy(var, v, sizeof var - 1); return TRUE; }}
// Setting such a variable is accepted and ignored with TRUE, so a macro that does so goes on.
#define READONLY(nm, expr) \
    {nm, []() -> const char * { return expr; }, [](const char *) { return TRUE; }}
#define HOOKVAR(nm, hook) \
    {nm, [] { return hookname(hook); }, [](const char *v) { return sethook(hook, v); }}

// The place of an entry is the index that find_envar returns and a VarRef keeps. Entries stand in
// the order of their names, which is also the order in the variable list. Many getters use curbp
// and curwp without a test, so both must be set before a variable is read.
const EnvVar envars[] = {
    BOOLVAR("abbell", ab_bell),
    BOOLVAR("abcap", ab_cap),
    BOOLVAR("abquick", ab_quick_flag),
    NUMVAR("acount", gacount),
    NUMVAR("asave", gasave),
    HOOKVAR("bufhook", bufhook),
    {"cbflags", [] { return num(curbp->flags); },
     [](const char *v) {
         // Only the two low bits can be set from a macro; the others keep their state. With flags
         // at 0x12, storing 1 gives 0x11.
         int n = asc_int(v);
         curbp->flags = static_cast<unsigned char>((curbp->flags & ~0x03) | (n & 0x03));
         if (n & 0x02)
             lchange(WF_MODE);
         else
             undo_savepoint(curbp, true);
         return TRUE;
     }},
    {"cbufname", [] { return text(curbp->name); },
     [](const char *v) {
         bytecopy(curbp->name, v, NBUFN - 1);
         curwp->flags |= WF_MODE;
         return TRUE;
     }},
    {"cfname", [] { return text(curbp->file_name); },
     [](const char *v) {
         if (restflag)
             return resterr();
         bytecopy(curbp->file_name, v, NFILEN - 1);
         curwp->flags |= WF_MODE;
         return TRUE;
     }},
    HOOKVAR("cmdhook", cmdhook),
    {"cmode", [] { return num(static_cast<std::int32_t>(curbp->modes)); },
     [](const char *v) {
         auto modes = static_cast<std::uint32_t>(asc_int(v));
         // Asked before the modes are stored, so a refused change leaves the buffer as it was.
         if (keepsview(curbp, modes))
             return resterr();
         curbp->modes = modes;
         curwp->flags |= WF_MODE;
         return TRUE;
     }},
    {"curchar",
     []() -> const char * {
         return num(curcharcode());
     },
     setcurchar},
    {"curcol", [] { return num(getccol()); }, [](const char *v) { return setccol(asc_int(v)); }},
    {"curline", [] { return num(getlinenum(curbp, curwp->point_line)); },
     [](const char *v) { return goto_line(TRUE, asc_int(v)); }},
    {"curwidth", [] { return num(tcols()); },
     [](const char *v) { return change_screen_width(TRUE, asc_int(v)); }},
    {"curwind", [] { return num(window_number()); },
     [](const char *v) {
         next_window(TRUE, asc_int(v));
         return TRUE;
     }},
    {"cwline", [] { return num(window_row()); },
     [](const char *v) {
         // Turned into a move relative to the present row: from row 3, storing 7 moves down 4
         // lines and storing 1 moves up 2.
         int d = asc_int(v) - window_row();
         if (d == 0)
             return TRUE;
         return d > 0 ? next_line(TRUE, d) : previous_line(TRUE, -d);
     }},
    BOOLVAR("debug", macbug),
    {"deskcolor", [] { return text(colornames[deskcolor & 15]); }, setdeskcolor},
    BOOLVAR("diagflag", diagflag),
    BOOLVAR("discmd", discmd),
    BOOLVAR("disinp", disinp),
    {"disphigh", [] { return ltos(disphigh); },
     [](const char *v) {
         int b = stol(v);
         if (b != disphigh)
             redraw_all(WF_HARD);
         disphigh = b;
         return TRUE;
     }},
    BOOLVAR("dispundo", dispundo),
    HOOKVAR("exbhook", exbhook),
    HOOKVAR("exithook", exithook),
    {"fcol", [] { return num(curwp->first_col); },
     [](const char *v) {
         int n = asc_int(v);
         curwp->first_col = n < 0 ? 0 : n;
         curwp->flags |= WF_HARD | WF_MODE;
         return TRUE;
     }},
    NUMVAR("fillcol", fillcol),
    BOOLVAR("flicker", flickcode),
    TEXTVAR("fmtlead", fmtlead),
    NUMVAR("gflags", gflags),
    NUMVAR("gmode", gmode),
    {"hardtab", [] { return num(tabsize); },
     [](const char *v) {
         int n = asc_int(v);
         // A negative width is ignored and the old one kept, but 0 is taken.
         if (n >= 0) {
             tabsize = n;
             redraw_all(WF_HARD);
         }
         return TRUE;
     }},
    {"hilight", [] { return num(hilite); },
     [](const char *v) {
         int n = asc_int(v);
         hilite = n > 16 ? 255 : n;
         return TRUE;
     }},
    {"hjump", [] { return num(hjump); },
     [](const char *v) {
         // Kept from 1 to one less than the screen's width: on 80 columns 100 becomes 79 and -5
         // becomes 1. The lower limit is applied last, so even a screen of one column gives 1.
         int n = asc_int(v);
         int hi = tcols() - 1;
         if (n > hi)
             n = hi;
         hjump = n < 1 ? 1 : n;
         return TRUE;
     }},
    BOOLVAR("hscrlbar", hscrlbar),
    {"hscroll", [] { return ltos(hscroll); },
     [](const char *v) {
         hscroll = stol(v);
         lbound = 0;
         return TRUE;
     }},
    {"isterm", [] { return keyname(isterm); },
     [](const char *v) {
         isterm = parsekey(v);
         return TRUE;
     }},
    READONLY("kill", killtext()),
    READONLY("language", "english"),
    NUMVAR("lastkey", lastkey),
    TEXTVAR("lastmesg", lastmesg),
    {"line", linetext,
     [](const char *v) {
         putctext(v);
         return TRUE;
     }},
    TEXTVAR("lterm", lterm),
    READONLY("lwidth", num(curwp->point_line->length)),
    READONLY("match", text(fixnull(patmatch))),
    {"mmove", [] { return num(mmove); },
     [](const char *v) {
         mmove = clampi(asc_int(v), 0, 2);
         return TRUE;
     }},
    {"modeflag", [] { return ltos(modeflag); },
     [](const char *v) {
         modeflag = stol(v);
         redraw_all(WF_HARD | WF_MODE);
         return TRUE;
     }},
    BOOLVAR("msflag", msflag),
    BOOLVAR("newscreen", newscreen),
    READONLY("numwind", num(nwindows())),
    {"orgcol", [] { return num(torgcol()); },
     [](const char *v) { return change_screen_column(TRUE, asc_int(v)); }},
    {"orgrow", [] { return num(torgrow()); },
     [](const char *v) { return change_screen_row(TRUE, asc_int(v)); }},
    READONLY("os", os_name),
    NUMVAR("overlap", overlap),
    {"pagelen", [] { return num(trows() + 1); },
     [](const char *v) { return change_screen_size(TRUE, asc_int(v)); }},
    {"palette", [] { return text(palstr); },
     [](const char *v) {
         // spal ends the stored value after the keyword and its first
         // word, so $palette never reads back the sequence or colour string.
         bytecopy(palstr, v, sizeof palstr - 1);
         tpalette(palstr);
         return TRUE;
     }},
    TEXTVAR("paralead", paralead),
    READONLY("pending", ltos(keyswaiting())),
    BOOLVAR("popflag", popflag),
    BOOLVAR("popwait", popwait),
    {"posflag", [] { return ltos(posflag); },
     [](const char *v) {
         posflag = stol(v);
         redraw_all(WF_MODE);
         return TRUE;
     }},
    READONLY("progname", PRODUCT),
    READONLY("ram", "0"),
    HOOKVAR("readhook", readhook),
    READONLY("region", regiontext()),
    {"replace", [] { return text(rpat); },
     [](const char *v) {
         bytecopy(rpat, v, NPAT - 1);
         rmcclear();
         return TRUE;
     }},
    TEXTVAR("rval", rval),
    {"scrname", [] { return text(first_screen && first_screen->name ? first_screen->name : ""); },
     [](const char *v) {
         // An unknown screen name changes nothing and still returns TRUE.
         if (Screen *sp = lookup_screen(v); sp)
             select_screen(sp, FALSE);
         return TRUE;
     }},
    {"search", [] { return text(pat); },
     [](const char *v) {
         // The pattern is handed to hunt_init_pattern, as a copy it can write to, and is not put
         // into pat here.
         char sbuf[NPAT];
         bytecopy(sbuf, v, NPAT - 1);
         hunt_init_pattern(sbuf);
         return TRUE;
     }},
    {"searchpnt", [] { return num(searchpnt); },
     [](const char *v) {
         int n = asc_int(v);
         // A number out of range becomes 0 and not the nearest limit, unlike $mmove.
         searchpnt = n < 0 || n > 2 ? 0 : n;
         return TRUE;
     }},
    {"seed", [] { return num(seed); },
     [](const char *v) {
         // Made positive as a long, so that where long is wider than int even the smallest int can
         // be negated.
         long n = asc_int(v);
         seed = n < 0 ? -n : n;
         return TRUE;
     }},
    {"softtab", [] { return num(stabsize); },
     [](const char *v) {
         stabsize = asc_int(v);
         redraw_all(WF_HARD);
         return TRUE;
     }},
    {"sres", [] { return ""; },
     [](const char *v) {
         char rbuf[NSTRING];
         bytecopy(rbuf, v, NSTRING - 1);
         return tresolution(rbuf);
     }},
    BOOLVAR("ssave", ssave),
    BOOLVAR("sscroll", sscroll),
    BOOLVAR("status", cmdstatus),
    {"sterm", [] { return keyname(sterm); },
     [](const char *v) {
         sterm = parsekey(v);
         return TRUE;
     }},
    {"target",
     [] {
         // Reading $target also saves lastflag, and setting it puts that into thisflag. A macro
         // that reads it, moves about and sets it again thus restores the goal column together
         // with the flags of the command before. The read has to come first, or an older saved
         // value is used.
         saved_flags = lastflag;
         return num(curgoal);
     },
     [](const char *v) {
         curgoal = asc_int(v);
         thisflag = saved_flags;
         return TRUE;
     }},
    READONLY("time", timetext()),
    {"timeflag", [] { return ltos(timeflag); },
     [](const char *v) {
         timeflag = stol(v);
         redraw_all(WF_MODE);
         return TRUE;
     }},
    {"tpause", [] { return num(tpause_get()); },
     [](const char *v) {
         tpause_set(asc_int(v));
         return TRUE;
     }},
    {"undoflag", [] { return ltos(undoflag); }, setundoflag},
    {"utf8", [] { return ltos(utf8); },
     [](const char *v) {
         bool b = stol(v) != 0;
         // Switching the mode calls for a full redraw, so it is done only when the value differs.
         if (b != utf8) {
             u8setmode(b);
             sgarbf = TRUE;
             redraw_all(WF_HARD | WF_MODE);
         }
         return TRUE;
     }},
    READONLY("version", VERSION),
    BOOLVAR("vscrlbar", vscrlbar),
    {"wchars", wchars, setwchars},
    {"wline", [] { return num(curwp->rows); },
     [](const char *v) { return resize_window(TRUE, asc_int(v)); }},
    HOOKVAR("wraphook", wraphook),
    HOOKVAR("writehook", writehook),
    NUMVAR("xpos", xpos),
    BOOLVAR("yankflag", yankflag),
    NUMVAR("ypos", ypos),
};

constexpr int NEVARS = sizeof envars / sizeof envars[0];
// Adding or removing an entry breaks the build until this count is changed with it.
static_assert(NEVARS == 93);

int find_envar(const char *name) { return findname(envars, NEVARS, name, NVSIZE); }

} // namespace

int envar_count() { return NEVARS; }
// Gives null outside the table, so a caller can step through the names by number until null comes.
const char *envar_name(int i) { return i >= 0 && i < NEVARS ? envars[i].name : nullptr; }

const char *gtenv(const char *name)
{
    // An unknown name reads as errorm, as an unknown user variable does. The text may lie in a
    // shared buffer and be overwritten by the next read.
    int i = find_envar(name);
    if (i < 0)
        return errorm;
    return envars[i].get();
}

// ---- finding and assigning

static int new_var(VarTable *vt, const char *name, VarRef *ref)
{
    // Takes the first free entry, which keeps the names packed for the searches. The value stays
    // null until svar or svar_num stores one. A full or missing table gives FALSE.
    if (vt == nullptr)
        return FALSE;
    for (int i = 0; i < vt->size; ++i)
        if (vt->vars[i].name[0] == 0) {
            std::memset(vt->vars[i].name, 0, sizeof vt->vars[i].name);
            bytecopy(vt->vars[i].name, name, NVSIZE);
            vt->vars[i].value = nullptr;
            vt->vars[i].cap = 0;
            vt->vars[i].numok = false;
            vt->vars[i].stale = false;
            // The new variable may hide one of the same name in an outer table, or end a
            // remembered miss, so the caches must be searched again.
            ++var_serial;
            *ref = VarRef{TOK_USERVAR, i, vt};
            return TRUE;
        }
    return FALSE;
}

int findvar(const char *name, VarRef *ref, int scope)
{
    // A copy, because an "&ind" name is replaced in it by the name it leads to.
    char vname[NSTRING];
    bytecopy(vname, name, NSTRING - 1);
    *ref = VarRef{-1, 0, nullptr};
    // One "&ind" may lead to another. The limit of 16 rounds makes such a chain end with FALSE.
    for (int hops = 0; hops < 16; ++hops) {
        if (vname[0] == '$') {
            int i = find_envar(vname + 1);
            if (i >= 0)
                *ref = VarRef{TOK_ENVVAR, i, nullptr};
            return ref->kind >= 0;
        }
        if (vname[0] == '%') {
            const char *n = vname + 1;
            // An empty name would be taken for a free entry, and the next
            // variable made there would drop its value.
            if (*n == 0)
                return FALSE;
            // Searches from the innermost table outwards. SCOPE_LOCAL looks at the innermost only,
            // so declaring a local makes a new variable even when an outer table has that name. If
            // nothing is found, SCOPE_LOCAL and SCOPE_GLOBAL create one, while any other scope
            // just fails.
            for (VarTable *vt = uv_head; vt; vt = vt->next) {
                for (int i = 0; i < vt->size && vt->vars[i].name[0]; ++i)
                    if (same_name(vt->vars[i].name, n)) {
                        *ref = VarRef{TOK_USERVAR, i, vt};
                        return TRUE;
                    }
                if (scope == SCOPE_LOCAL)
                    break;
            }
            if (scope == SCOPE_LOCAL)
                return new_var(uv_head, n, ref);
            if (scope == SCOPE_GLOBAL)
                return new_var(uv_global, n, ref);
            return FALSE;
        }
        if (vname[0] == '&' && std::strncmp(vname + 1, "ind", 3) == 0) {
            // The variable's name is the value of the next argument.
            if (macarg(vname, NSTRING) != TRUE)
                return FALSE;
            continue;
        }
        return FALSE;
    }
    return FALSE;
}

int findvar_at(const char *name, VarRef *ref, int scope, VarCache *vc)
{
    // Only a user variable sought with SCOPE_GLOBAL can use the cache: a local search may have to
    // pass over what the cache points to, and the name behind "&ind" can differ each time.
    if (vc == nullptr || name[0] != '%' || scope != SCOPE_GLOBAL)
        return findvar(name, ref, scope);
    // A remembered miss has no table and must not end the search here, since findvar then has to
    // create the variable.
    if (vc->serial == var_serial && vc->table) {
        *ref = VarRef{TOK_USERVAR, vc->index, vc->table};
        return TRUE;
    }
    int found = findvar(name, ref, scope);
    // The serial number is read after findvar, which raises it when it makes the variable; the
    // number from before would leave the cache out of date at once.
    if (found && ref->kind == TOK_USERVAR)
        *vc = VarCache{ref->table, ref->index, var_serial};
    return found;
}

// Puts a copy of value (len bytes) into uv, in its old block when that
// holds it; false, reported, when there is no memory for a new one.
static bool storeuser(UserVar &uv, const char *value, std::size_t len)
{
    // The length must be less than the block's size, to leave a byte for the NUL. memmove is used
    // because the value may be this variable's own text or a part of it.
    if (uv.value && len < static_cast<std::size_t>(uv.cap)) {
        std::memmove(uv.value, value, len + 1);   // the old block holds it
    } else {
        // The length plus the NUL, rounded up to a multiple of 16: 15 bytes need a block of 16,
        // and 16 bytes one of 32. The spare room lets a text grow a little without a new block.
        std::size_t cap = (len + 16) & ~std::size_t{15};
        char *copy = static_cast<char *>(room(cap));
        if (copy == nullptr) {
            mlwrite("%%Out of memory");
            return false;
        }
        // Copied before the old block is released, since value may point into that block. When
        // there is no memory the old value is still in place.
        std::memcpy(copy, value, len + 1);
        if (uv.value)
            release(uv.value);
        uv.value = copy;
        uv.cap = static_cast<std::int32_t>(cap);
    }
    return true;
}

// Assigns a text to what findvar found and returns the status: for an environment variable that of
// its set function, for a user variable FALSE when memory ran out.
int svar(VarRef *ref, const char *value)
{
    if (ref->kind == TOK_USERVAR) {
        UserVar &uv = ref->table->vars[ref->index];
        if (!storeuser(uv, value, std::strlen(value)))
            return FALSE;
        // The number kept for the old text no longer holds. stale must go as well, or uvtext would
        // write that number over the new text.
        uv.numok = false;
        uv.stale = false;
        // The text errorm is stored like any other, but the assignment reports failure, so a macro
        // notices that its value came from an error.
        return value[0] == errorm[0] && std::strcmp(value, errorm) == 0 ? FALSE : TRUE;
    }
    if (ref->kind == TOK_ENVVAR)
        return envars[ref->index].set(value);
    return TRUE;
}

int svar_num(VarRef *ref, int n)
{
    // Environment variables take text only, so the number is written out for them at once.
    if (ref->kind != TOK_USERVAR) {
        char text[24];
        return svar(ref, decimal(n, text));
    }
    // The text is written when it is first read; until then the block
    // only has to have room for the longest number.
    constexpr std::int32_t longest = 12;   // "-2147483648" and its NUL
    UserVar &uv = ref->table->vars[ref->index];
    // The room is made sure of now because uvtext writes the number later without a check. A block
    // that is too small is replaced, and when no memory can be had the old value stays.
    if (uv.value == nullptr || uv.cap < longest) {
        char *block = static_cast<char *>(room(16));
        if (block == nullptr) {
            mlwrite("%%Out of memory");
            return FALSE;
        }
        if (uv.value)
            release(uv.value);
        uv.value = block;
        uv.cap = 16;
    }
    uv.num = n;
    uv.numok = true;
    // Set together with numok: num is now the true value, and the text in the block must not be
    // read except through uvtext.
    uv.stale = true;
    return TRUE;
}

// Makes the variable when it does not exist. TRUE says that the name was found or made, not that
// the value was taken, since the status of svar is dropped.
int setvar_by_name(const char *name, const char *value)
{
    VarRef ref;
    if (!findvar(name, &ref, SCOPE_GLOBAL))
        return FALSE;
    svar(&ref, value);
    return TRUE;
}

// ---- the variable commands

// Reads a variable name: the next token, not evaluated, on a command line.
// *name is then var, or the kept token itself when it is short enough.
static inline int getvarname(const char *prompt, char *var, VarCache **vc = nullptr, const char **name = nullptr)
{
    VarCache *none;
    const char *where;
    if (vc == nullptr)
        vc = &none;
    if (name == nullptr)
        name = &where;
    *vc = nullptr;
    *name = var;
    if (clexec) {
        // As the whole token read and then cut to a name's length.
        *name = readtoken(var, NVSIZE + 1, vc);
        // A caller that did not ask for name looks only at var, so a token kept elsewhere is
        // copied there. One that did ask is spared the copy and must use *name, because var may
        // then be unfilled.
        if (name == &where && where != var)
            bytecopy(var, where, NVSIZE);
        return TRUE;
    }
    return nextarg(prompt, var, NVSIZE + 1, ctoec('\r'));
}

// Shows one step of a macro and waits for a key, as in "(((%x <- 5)))". FALSE means that the abort
// key was pressed, which the callers pass on as a failed command.
static int debugtrace(const char *left, const char *name, const char *mid, const char *value)
{
    char out[3 * NSTRING];
    std::snprintf(out, sizeof out, "(((%s%s%s%s)))", left, name, mid, value);
    // The text is cut to one column less than the screen is wide, but at least one character is
    // kept.
    int cols = tcols() > 1 ? tcols() - 1 : 1;
    if (cols < static_cast<int>(sizeof out))
        out[cols] = 0;
    mlforce(out);
    // The screen is brought up to date before the wait, so that the effect of the steps so far can
    // be seen.
    update(TRUE);
    if (get_key() == abortc) {
        mlforce("[Macro aborted]");
        return FALSE;
    }
    return TRUE;
}

int set(int f, int n)
{
    char buf[NSTRING];
    VarCache *vc;
    const char *var;
    int status = getvarname("Variable to set: ", buf, &vc, &var);
    if (status != TRUE)
        return status;
    VarRef ref;
    // The variable is found, or made, before its value is read. An aborted value prompt can
    // therefore leave a new variable that has no value yet.
    if (!findvar_at(var, &ref, SCOPE_GLOBAL, vc)) {
        mlwrite("%%No such variable as '%s'", var);
        return FALSE;
    }
    char value[NSTRING];
    int num = n;
    // With a numeric argument n itself is the value, and none is asked for.
    bool isnum = f == TRUE;
    if (!isnum) {
        status = nextarg_num("Value: ", value, NSTRING, ctoec('\r'), &num, &isnum);
        if (status == ABORT)
            return ABORT;
        // A value that could not be read, short of an abort, is stored as an empty text.
        if (status != TRUE)
            value[0] = 0;
    }
    // A number is kept as one, its text written when it is read.
    status = isnum ? svar_num(&ref, num) : svar(&ref, value);
    // value holds no text for a number, and only the trace needs one.
    if (isnum && macbug)
        decimal(num, value);
    // Assignments to %track are never shown, so a macro can change it during a trace without a
    // stop.
    if (macbug && std::strcmp(var, "%track") != 0)
        if (debugtrace("", var, " <- ", value) == FALSE)
            status = FALSE;
    return status;
}

// The common part of global and local. The variable gets an empty text, so declaring one that the
// search finds clears its old value.
static int declare(const char *prompt, int scope, const char *trace)
{
    char var[NSTRING];
    int status = getvarname(prompt, var);
    if (status != TRUE)
        return status;
    VarRef ref;
    if (!findvar(var, &ref, scope)) {
        mlwrite("%%No such variable as '%s'", var);
        return FALSE;
    }
    status = svar(&ref, "");
    if (macbug && debugtrace(trace, var, "", "") == FALSE)
        status = FALSE;
    return status;
}

int global(int, int) { return declare("Global variable to declare: ", SCOPE_GLOBAL, "Globally declare "); }

int local(int, int) { return declare("Local variable to declare: ", SCOPE_LOCAL, "Locally declare "); }

int display(int, int)
{
    char var[NSTRING];
    int status = getvarname("Variable to display: ", var);
    if (status != TRUE)
        return status;
    VarRef ref;
    // SCOPE_NONE keeps a mistyped name from creating a variable.
    if (!findvar(var, &ref, SCOPE_NONE)) {
        mlwrite("%%No such variable as '%s'", var);
        return FALSE;
    }
    char tok[NSTRING];
    // getval wants a token it may write to, and var is still needed for the message.
    bytecopy(tok, var, NSTRING - 1);
    const char *v = getval(tok);
    char out[2 * NSTRING + 8];
    std::snprintf(out, sizeof out, "%s = %s", var, fixnull(v));
    mlforce(out);
    update(TRUE);
    return TRUE;
}

// Gives an empty buffer for a list, made if needed, or null after a message. The name is used with
// a small first letter in the messages: "Variable list" gives "[Building variable list]".
Buffer *openlist(const char *name)
{
    char what[NBUFN];
    std::snprintf(what, sizeof what, "%s", name);
    what[0] = static_cast<char>(lowerc(static_cast<unsigned char>(what[0])));
    Buffer *bp = bfind(name, TRUE, BF_INVISIBLE);
    // A buffer that is being executed must keep its lines, so it is refused before bclear is
    // tried.
    if (bp == nullptr || bp->exec_count > 0 || bclear(bp) != TRUE) {
        mlwrite("Can not display %s", what);
        return nullptr;
    }
    mlwrite("[Building %s]", what);
    return bp;
}

// "name" padded with spaces to 14 characters, then the value.
static int listline(Buffer *bp, char lead, const char *name, const char *value)
{
    char line[NSTRING + NFILEN + 32];
    int len = std::snprintf(line, sizeof line, "%c%s", lead, name);
    // "$ram" is 4 characters and gets 10 spaces. A name that fills the 14 columns already has its
    // value right behind it.
    while (len < 14 && len < static_cast<int>(sizeof line) - 1)
        line[len++] = ' ';
    line[len] = 0;
    std::size_t vl = std::strlen(value);
    std::size_t room_left = sizeof line - 1 - static_cast<std::size_t>(len);
    // A value too long for the line is cut to the room that is left, with a byte kept for the NUL.
    if (vl > room_left)
        vl = room_left;
    std::memcpy(line + len, value, vl);
    line[static_cast<std::size_t>(len) + vl] = 0;
    return addline(bp, line);
}

int describe_variables(int, int)
{
    Buffer *bp = openlist("Variable list");
    if (bp == nullptr)
        return FALSE;
    // Each getter is run for its present value, so the effects of reading happen as well: the one
    // for $target saves lastflag.
    for (int i = 0; i < NEVARS; ++i)
        if (listline(bp, '$', envars[i].name, envars[i].get()) != TRUE)
            return FALSE;
    // From the innermost table to the global one, the same order in which a name is looked up, so
    // of two equal names the first one listed is the one in effect.
    for (VarTable *vt = uv_head; vt; vt = vt->next) {
        if (addline(bp, "") != TRUE)
            return FALSE;
        char head[NSTRING * 4];
        if (vt == uv_global || vt->owner == nullptr) {
            std::snprintf(head, sizeof head, "----- Global User Variables -----");
        } else {
            int len = std::snprintf(head, sizeof head, "----- Defined in %s", vt->owner->name);
            if (vt->owner->param_count > 0) {
                len += std::snprintf(head + len, sizeof head - static_cast<std::size_t>(len), "(");
                // Stops adding names 40 bytes before the end of the buffer, so that the closing
                // bracket and dashes still fit.
                for (ParamName *pn = vt->owner->params; pn && len < static_cast<int>(sizeof head) - 40; pn = pn->next)
                    len += std::snprintf(head + len, sizeof head - static_cast<std::size_t>(len), "%s%s",
                                         pn->name, pn->next ? ", " : "");
                len += std::snprintf(head + len, sizeof head - static_cast<std::size_t>(len), ")");
            }
            std::snprintf(head + len, sizeof head - static_cast<std::size_t>(len), " -----");
        }
        if (addline(bp, head) != TRUE)
            return FALSE;
        // uvtext and not the bare value is used here, since a number's text may not have been
        // written yet; a variable without a value is listed as empty.
        for (int i = 0; i < vt->size && vt->vars[i].name[0]; ++i)
            if (listline(bp, '%', vt->vars[i].name, fixnull(uvtext(vt->vars[i]))) != TRUE)
                return FALSE;
    }
    // The list is shown only once it is complete; a line that cannot be added ends the command
    // before this. mlerase then removes the "[Building ...]" message.
    showlist(bp);
    mlerase();
    return TRUE;
}
