// Command lines, buffer execution with directives and procedures, command
// files, the start-up file search and the help command.
#include "language/language.h"

#include "command/bind.h"
#include "command/commands.h"
#include "command/input.h"
#include "command/keyboard.h"
#include "command/main.h"
#include "display/display.h"
#include "edit/edit.h"
#include "files/files.h"
#include "text/text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int BLOCK_WHILE = 1;
constexpr int BLOCK_BREAK = 2;
constexpr int MAXEXEC = 100;   // buffer executions nested inside one another

struct WhileBlock {
    Line *begin;
    Line *end;
    int kind;
    WhileBlock *next;
};

int execdepth = 0;
// Counts buffer executions and debugging prompts: anything that can run
// commands of its own, which may edit or narrow an executing buffer even
// when it is not the current one.
unsigned long exec_serial = 0;

enum { D_IF, D_ELSE, D_ENDIF, D_GOTO, D_RETURN, D_ENDM, D_WHILE, D_ENDWHILE, D_BREAK, D_FORCE, NDIRS };
const char *dname[NDIRS] = {"if", "else", "endif", "goto", "return", "endm", "while", "endwhile", "break", "force"};
const int dname_len[NDIRS] = {2, 4, 5, 4, 6, 4, 5, 7, 5, 5};

int enter_key() { return KEY_CTRL | ('\r' ^ 0x40); }  // ctoec of a carriage return

void freeblocks(WhileBlock *wp)
{
    while (wp) {
        WhileBlock *next = wp->next;
        release(wp);
        wp = next;
    }
}

bool starts(const char *s, const char *p) { return std::strncmp(s, p, std::strlen(p)) == 0; }

const char *skipblanks(const char *s)
{
    while (*s == ' ' || *s == '\t')
        ++s;
    return s;
}

bool buffer_exists(const Buffer *bp)
{
    for (Buffer *b = bheadp; b; b = b->next)
        if (b == bp)
            return true;
    return false;
}

// ---- kept parsed lines
//
// While a buffer executes, each line it runs is kept in parsed form: its
// text, where its first word starts, its directive, and the tokens read
// from it with their kinds, looked-up functions, commands and variables.
// A kept line is used again only while the line still holds the same
// text, so edits to the executing buffer are seen at once. The read
// position (execstr) points into the kept text, and a token is recognised
// by the position it is read from.

constexpr int MAXFORMTOK = 8;  // tokens kept per line; more are read afresh

struct ArgTok {
    const char *src;    // read position the token is read from
    const char *end;    // read position after it
    char *text;         // the token, escapes applied
    int len;            // its length
    int type;           // its kind (gettyp)
    int fn;             // function index of "&name", else -1
    bool cmdknown;      // cmd has been looked up
    CommandFn cmd;      // the command it names, or null
    VarCache var;       // where "%name" was last found
    int numkind;        // how it is read as a number (NUM_)
    int num;            // its value as a number, for NUM_FIXED
    int nargs;          // funcargs of a function, else -1
};

constexpr int NUM_FIXED = 0;     // the token is its own value: num
constexpr int NUM_USERVAR = 1;   // a user variable's kept number
constexpr int NUM_OTHER = 2;     // evaluated, then read as a number

struct LineForm {
    Line *lp;
    std::int32_t len;   // length of the line when parsed; -1 none kept
    char *copy;         // its text, NUL-terminated
    int first;          // offset of its first non-blank
    int dir;            // directive index; -1 none; -2 not yet known
    int rest;           // offset after a directive's word
    int ntok;
    ArgTok *hint;       // token most likely read next
    LineForm *follow;   // form of the line run after this one last time
    ArgTok tok[MAXFORMTOK + 1];   // tok[ntok] is read from nowhere
};

// Where the entry after the last kept token is read from: no read
// position is ever there.
const char nowhere[1] = "";

// The kept lines of one execution: an open-addressed table by line.
struct FormTable {
    LineForm **slot = nullptr;
    std::size_t size = 0;   // a power of two, or 0
    std::size_t used = 0;
    ~FormTable();
};

// Lets go of what f keeps of its line's text.
void clearform(LineForm *f)
{
    for (int i = 0; i < f->ntok; ++i)
        release(f->tok[i].text);
    release(f->copy);
    f->copy = nullptr;
    f->len = -1;
    f->ntok = 0;
    f->tok[0].src = nowhere;
    f->hint = f->tok;
}

void dropform(LineForm *f)
{
    clearform(f);
    release(f);
}

FormTable::~FormTable()
{
    for (std::size_t i = 0; i < size; ++i)
        if (slot[i])
            dropform(slot[i]);
    if (slot)
        release(slot);
}

std::size_t hashline(const Line *lp, std::size_t size)
{
    auto v = reinterpret_cast<std::uintptr_t>(lp);
    return static_cast<std::size_t>((v >> 4) * 0x9E3779B97F4A7C15ull) & (size - 1);
}

bool growforms(FormTable *ft)
{
    std::size_t nsize = ft->size ? ft->size * 2 : 64;
    auto **ns = static_cast<LineForm **>(room(nsize * sizeof(LineForm *)));
    if (ns == nullptr)
        return false;
    std::memset(ns, 0, nsize * sizeof(LineForm *));
    for (std::size_t i = 0; i < ft->size; ++i)
        if (LineForm *f = ft->slot[i]) {
            std::size_t h = hashline(f->lp, nsize);
            while (ns[h])
                h = (h + 1) & (nsize - 1);
            ns[h] = f;
        }
    if (ft->slot)
        release(ft->slot);
    ft->slot = ns;
    ft->size = nsize;
    return true;
}

// Whether f holds the present text of its line lp.
inline bool current(const LineForm *f, Line *lp)
{
    if (f->len != lp->length)
        return false;
    std::size_t n = static_cast<std::size_t>(f->len);
    const char *a = f->copy;
    const unsigned char *b = ltext(lp);
    if (n > 64)
        return std::memcmp(a, b, n) == 0;
    // Most command lines are short: a word at a time, the last word
    // overlapping the one before.
    auto word = [](const void *p) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    };
    if (n < 8) {
        for (std::size_t i = 0; i < n; ++i)
            if (static_cast<unsigned char>(a[i]) != b[i])
                return false;
        return true;
    }
    for (std::size_t i = 0; i + 8 < n; i += 8)
        if (word(a + i) != word(b + i))
            return false;
    return word(a + n - 8) == word(b + n - 8);
}

// Keeps the present text of lp in f afresh, in place: a form stays where
// it is for the whole execution, so links between forms stay valid. False
// when there is no memory (f then keeps nothing).
bool remake(LineForm *f, Line *lp)
{
    clearform(f);
    std::size_t len = static_cast<std::size_t>(lp->length);
    char *copy = static_cast<char *>(room(len + 1));
    if (copy == nullptr)
        return false;
    std::memcpy(copy, ltext(lp), len);
    copy[len] = 0;
    f->len = lp->length;
    f->copy = copy;
    f->first = static_cast<int>(skipblanks(copy) - copy);
    f->dir = -2;
    f->rest = -1;
    f->hint = f->tok;
    return true;
}

// f as the kept form of lp's present text, remade when the text changed;
// null when there is no memory for it (the line is then run afresh).
inline LineForm *refresh(LineForm *f, Line *lp)
{
    return current(f, lp) || remake(f, lp) ? f : nullptr;
}

// The kept form of lp, made or remade when the line's text is not the one
// kept; null when there is no memory for it (the line is then run afresh).
LineForm *formof(FormTable *ft, Line *lp)
{
    if (ft->size == 0 && !growforms(ft))
        return nullptr;
    std::size_t h = hashline(lp, ft->size);
    while (ft->slot[h] && ft->slot[h]->lp != lp)
        h = (h + 1) & (ft->size - 1);
    if (LineForm *f = ft->slot[h])
        return refresh(f, lp);
    if ((ft->used + 1) * 2 > ft->size) {
        if (!growforms(ft))
            return nullptr;
        h = hashline(lp, ft->size);
        while (ft->slot[h])
            h = (h + 1) & (ft->size - 1);
    }
    auto *f = static_cast<LineForm *>(room(sizeof(LineForm)));
    if (f == nullptr)
        return nullptr;
    f->lp = lp;
    f->copy = nullptr;
    f->ntok = 0;
    f->follow = nullptr;
    ft->slot[h] = f;
    ++ft->used;
    return remake(f, lp) ? f : nullptr;
}

LineForm *curform = nullptr;   // kept form of the line being run, or null
ArgTok *lasttok = nullptr;     // token the last argument was read from, or null

// The kept token at the read position, made when it is not kept yet; null
// when the position is not in the kept line or no more can be kept. The
// read position moves past the token.
ArgTok *keeptoken(LineForm *f)
{
    if (execstr < f->copy || execstr > f->copy + f->len)
        return nullptr;
    for (int i = 0; i < f->ntok; ++i)
        if (f->tok[i].src == execstr) {
            f->hint = &f->tok[i + 1];
            execstr = f->tok[i].end;
            return &f->tok[i];
        }
    if (f->ntok == MAXFORMTOK)
        return nullptr;
    char tok[NSTRING];
    const char *end = token(execstr, tok, NSTRING);
    std::size_t n = std::strlen(tok);
    char *text = static_cast<char *>(room(n + 1));
    if (text == nullptr)
        return nullptr;
    std::memcpy(text, tok, n + 1);
    f->hint = &f->tok[f->ntok + 1];
    f->tok[f->ntok + 1].src = nowhere;
    ArgTok &t = f->tok[f->ntok++];
    t = ArgTok{execstr, end, text, static_cast<int>(n), gettyp(text), -1, false, nullptr, VarCache{nullptr, 0, 0},
               NUM_OTHER, 0, -1};
    switch (t.type) {
    case TOK_NULL:
        t.numkind = NUM_FIXED;
        break;
    case TOK_LITERAL:
    case TOK_COMMAND:
        t.numkind = NUM_FIXED;
        t.num = asc_int(text);
        break;
    case TOK_STRING:
        t.numkind = NUM_FIXED;
        t.num = asc_int(text + 1);
        break;
    case TOK_USERVAR:
        t.numkind = NUM_USERVAR;
        break;
    default:
        break;
    }
    if (t.type == TOK_FUNCTION) {
        char name[NSTRING];
        std::memcpy(name, text + 1, n);
        t.fn = funcindex(name);
        if (t.fn >= 0)
            t.nargs = funcargs(t.fn);
    }
    execstr = end;
    return &t;
}

inline ArgTok *formtoken()
{
    LineForm *f = curform;
    if (f == nullptr)
        return nullptr;
    // Tokens are mostly read in the order they were kept.
    ArgTok *t = f->hint;
    if (t->src == execstr) {
        f->hint = t + 1;
        execstr = t->end;
        return t;
    }
    return keeptoken(f);
}

// The command a kept command word names, looked up the first time.
CommandFn cmdof(ArgTok *t)
{
    if (!t->cmdknown) {
        t->cmd = fncmatch(t->text);
        t->cmdknown = true;
    }
    return t->cmd;
}

// The value of the kept function t (just read) when it reads its
// arguments as numbers and they are the kept literals or variables right
// after it: computed at once, and the read position moves past them.
// False when it has to be called as any function, nothing read then.
bool quickfunc(ArgTok *t, FuncValue *out)
{
    if (t->nargs < 0)
        return false;
    int n[2] = {0, 0};
    ArgTok *a = t;
    for (int i = 0; i < t->nargs; ++i) {
        ArgTok *next = a + 1;   // tok[ntok] is read from nowhere
        if (next->src != a->end)
            return false;
        if (next->numkind == NUM_FIXED)
            n[i] = next->num;
        else if (next->numkind == NUM_USERVAR)
            n[i] = usrnum_at(next->text + 1, &next->var);
        else
            return false;
        a = next;
    }
    if (!quickvalue(t->fn, n[0], n[1], out))
        return false;
    curform->hint = a + 1;
    execstr = a->end;
    return true;
}

// A kept function's value, as callvalue gives it.
FuncValue keptcall(ArgTok *t)
{
    FuncValue fv;
    if (!quickfunc(t, &fv))
        fv = callvalue(t->fn, t->text + 1);
    return fv;
}

// The value of a kept token (as getval gives it), using what was looked
// up when it was kept; scratch holds a copy for the kinds evaluated afresh.
const char *tokvalue(ArgTok *t, char *scratch)
{
    switch (t->type) {
    case TOK_NULL:
        return "";
    case TOK_USERVAR:
        return gtusr_at(t->text + 1, &t->var);
    case TOK_FUNCTION:
        if (t->fn >= 0)
            return callfunc(t->fn, t->text + 1);
        break;
    case TOK_STRING:
        return t->text + 1;
    case TOK_LITERAL:
    case TOK_COMMAND:
        return t->text;
    default:
        break;
    }
    bytecopy(scratch, t->text, NSTRING - 1);
    return getval(scratch);
}

} // namespace

int showlist(Buffer *bp) { return wpopup(bp); }

// ---- the tokenizer and the argument readers

const char *token(const char *src, char *tok, int size)
{
    bool quoting = false;
    int n = 0;
    if (src == nullptr)
        src = "";
    src = skipblanks(src);
    while (*src) {
        int c = static_cast<unsigned char>(*src);
        if (c == '~') {
            ++src;
            if (*src == 0)
                break;
            switch (*src) {
            case 'b': c = 8; break;
            case 'e': c = 27; break;
            case 'f': c = 12; break;
            case 'l': c = 10; break;
            case 'n': c = 13; break;
            case 'r': c = 13; break;
            case 't': c = 9; break;
            default: c = static_cast<unsigned char>(*src); break;
            }
            ++src;
        } else {
            if (!quoting && (c == ' ' || c == '\t'))
                break;
            if (c == '"') {
                if (quoting)
                    break;
                quoting = true;
            }
            ++src;
        }
        if (n < size - 1)
            tok[n++] = static_cast<char>(c);
    }
    if (*src)
        ++src;
    tok[n] = 0;
    return src;
}

const char *readtoken(char *tok, int size, VarCache **vc)
{
    *vc = nullptr;
    if (ArgTok *t = formtoken()) {
        *vc = &t->var;
        if (t->len < size)
            return t->text;
        bytecopy(tok, t->text, static_cast<std::size_t>(size - 1));
        return tok;
    }
    execstr = token(execstr, tok, size);
    return tok;
}

int nextarg(const char *prompt, char *buffer, int size, int terminator)
{
    int num;
    bool isnum;
    int status = nextarg_num(prompt, buffer, size, terminator, &num, &isnum);
    if (isnum) {
        char text[24];
        bytecopy(buffer, decimal(num, text), static_cast<std::size_t>(size - 1));
    }
    return status;
}

int nextarg_num(const char *prompt, char *buffer, int size, int terminator, int *num, bool *isnum)
{
    *isnum = false;
    if (!clexec) {
        if (discmd) {
            if (prompt)
                mlwrite("%s", prompt);
        } else {
            movecursor(trows(), 0);
        }
        return getstring(buffer, size, terminator);
    }
    char tok[NSTRING];
    const char *v;
    ArgTok *t = formtoken();
    if (t == nullptr) {
        execstr = token(execstr, tok, NSTRING);
        v = getval(tok);
    } else if (t->type == TOK_FUNCTION && t->fn >= 0) {
        FuncValue fv = keptcall(t);
        v = fv.text;
        if (v == nullptr) {
            *num = fv.num;
            *isnum = true;
            lasttok = t;
            return TRUE;
        }
    } else {
        v = tokvalue(t, tok);
    }
    lasttok = t;
    if (v == nullptr) {
        buffer[0] = 0;
        return FALSE;
    }
    bytecopy(buffer, v, static_cast<std::size_t>(size - 1));
    return TRUE;
}

// A number argument from a token that is not kept (t null) or is evaluated as getval
// does, with clexec set.
static int readnum(ArgTok *t, int *n)
{
    char tok[NSTRING];
    const char *v;
    *n = 0;
    if (t == nullptr) {
        execstr = token(execstr, tok, NSTRING);
        v = getval(tok);
    } else if (t->type == TOK_FUNCTION && t->fn >= 0) {
        FuncValue fv = keptcall(t);
        *n = fv.text ? argnum(fv.text) : fv.num;
        return TRUE;
    } else {
        v = tokvalue(t, tok);
    }
    if (v == nullptr)
        return FALSE;
    *n = argnum(v);
    return TRUE;
}

int numargs(int count, int *n)
{
    for (int i = 0; i < count; ++i) {
        ArgTok *t = formtoken();
        if (t && t->numkind == NUM_FIXED) {
            n[i] = t->num;
        } else if (t && t->numkind == NUM_USERVAR) {
            n[i] = usrnum_at(t->text + 1, &t->var);
        } else {
            int oldclexec = clexec;
            clexec = TRUE;
            int status = readnum(t, &n[i]);
            clexec = oldclexec;
            if (status != TRUE)
                return status;
        }
    }
    return TRUE;
}

int macarg(char *tok, int maxlen)
{
    int oldclexec = clexec;
    clexec = TRUE;
    int status = nextarg("", tok, maxlen < NSTRING ? maxlen : NSTRING, enter_key());
    clexec = oldclexec;
    return status;
}

// The truth (stol) of the next argument, as macarg into tok would read
// it; a function's number or truth is taken as it comes.
static int condarg(char *tok, int *truth)
{
    ArgTok *t = formtoken();
    if (t && t->type == TOK_FUNCTION && t->fn >= 0) {
        int oldclexec = clexec;
        clexec = TRUE;
        FuncValue fv = keptcall(t);
        clexec = oldclexec;
        lasttok = t;
        *truth = fv.text ? argtruth(fv.text) : fv.num != 0;
        return TRUE;
    }
    if (t)
        execstr = t->src;   // read again as any argument
    int status = macarg(tok, NSTRING);
    *truth = stol(tok);
    return status;
}

char *procname(char *bname, const char *name)
{
    std::size_t n = std::strlen(name);
    if (n > NBUFN - 3)
        n = NBUFN - 3;
    bname[0] = '[';
    std::memcpy(bname + 1, name, n);
    bname[n + 1] = ']';
    bname[n + 2] = 0;
    return bname;
}

// ---- one command line

int docmd(const char *cline)
{
    if (execlevel)
        return TRUE;
    const char *oldestr = execstr;
    execstr = cline;
    lastflag = thisflag;
    thisflag = 0;

    int f = FALSE, n = 1;
    char tkn[NSTRING];
    const char *name = tkn;   // the command's or procedure's name
    int status;
    CommandFn fn;
    ArgTok *first = formtoken();
    if (first && first->type == TOK_COMMAND) {
        // A kept command word is its own value: no copy, and looked up once.
        name = first->text;
        fn = cmdof(first);
    } else {
        if (first)
            execstr = first->src;   // read below like any other argument
        status = macarg(tkn, NSTRING);
        if (status != TRUE) {
            execstr = oldestr;
            return status;
        }
        if (gettyp(tkn) != TOK_COMMAND) {
            const char *v = getval(tkn);
            n = asc_int(v ? v : "");
            f = TRUE;
            status = macarg(tkn, NSTRING);
            if (status != TRUE) {
                execstr = oldestr;
                return status;
            }
        }
        ArgTok *nt = lasttok;
        if (nt && nt->type == TOK_COMMAND && std::strcmp(nt->text, tkn) == 0)
            fn = cmdof(nt);
        else
            fn = fncmatch(tkn);
    }
    if (fn) {
        int oldclexec = clexec;
        clexec = TRUE;
        status = fn(f, n);
        cmdstatus = status;
        clexec = oldclexec;
    } else {
        char bname[NBUFN];
        procname(bname, name);
        Buffer *bp = bfind(bname, FALSE, 0);
        if (bp) {
            int oldclexec = clexec;
            clexec = TRUE;
            status = TRUE;
            while (n-- > 0) {
                if (interrupted()) {
                    status = stopped();
                    break;
                }
                if ((status = dobuf(bp)) != TRUE)
                    break;
            }
            cmdstatus = status;
            clexec = oldclexec;
        } else {
            mlwrite("[No such function]");
            status = FALSE;
        }
    }
    execstr = oldestr;
    return status;
}

// ---- errors and the debugging prompt

void errormesg(const char *msg, Buffer *bp, Line *lp)
{
    exec_error = TRUE;
    char text[NSTRING + NBUFN + 64];
    std::snprintf(text, sizeof text, "\n%s in < %s> at line %ld", msg, bp->name, getlinenum(bp, lp));
    mlforce(text);
}

static void cutforce(const char *s)
{
    char out[NSTRING * 4];
    bytecopy(out, s, sizeof out - 1);
    int cols = tcols() > 1 ? tcols() - 1 : 1;
    if (cols < static_cast<int>(sizeof out))
        out[cols] = 0;
    mlforce(out);
}

static void run_track()
{
    int keep = cmdstatus;
    docmd(tracecmd);
    cmdstatus = keep;
}

static int read_expr(const char *prompt, char *out)
{
    int olddisinp = disinp;
    int oldclexec = clexec;
    disinp = TRUE;
    clexec = FALSE;
    int status = nextarg(prompt, out, NSTRING, enter_key());
    disinp = olddisinp;
    clexec = oldclexec;
    return status;
}

static void make_track(const char *expr)
{
    std::snprintf(tracecmd, sizeof tracecmd, "set %%track %s", expr);
}

// TRUE: execute the line; FALSE: abort. *stepover is set for "s".
static int debugprompt(Buffer *bp, const char *line, bool *stepover)
{
    ++exec_serial;
    for (;;) {
        char out[NSTRING * 4];
        int len = std::snprintf(out, sizeof out, "<<<");
        if (tracecmd[0]) {
            run_track();
            len += std::snprintf(out + len, sizeof out - static_cast<std::size_t>(len), "[=%.127s]", gtusr("track"));
        }
        std::snprintf(out + len, sizeof out - static_cast<std::size_t>(len), "%s:%.200s>>>", bp->name, line);
        cutforce(out);
        bool again = true;
        while (again) {
            again = false;
            update(TRUE);
            int c;
            do
                c = get_key();
            while (c & KEY_MOUSE);
            KeyBinding *kp = getbind(c);
            if (kp && kp->kind == BIND_COMMAND && kp->fn == meta_prefix) {
                macbug = FALSE;
                return TRUE;
            }
            if (c == abortc)
                return FALSE;
            switch (c) {
            case ' ':
                return TRUE;
            case '?':
                cutforce("(e)val exp, (c/x)ommand, (t)rack exp, (^G)abort, <SP>exec, <META> stop debug");
                again = true;
                break;
            case 'c':
            case 'x': {
                int olddiscmd = discmd, olddisinp = disinp, oldclexec = clexec;
                discmd = disinp = TRUE;
                clexec = FALSE;
                int keep = cmdstatus;
                if (c == 'c')
                    execute_command_line(FALSE, 1);
                else {
                    execute_named_command(FALSE, 1);
                    cmdstatus = keep;
                }
                discmd = olddiscmd;
                disinp = olddisinp;
                clexec = oldclexec;
                break;
            }
            case 'e': {
                char expr[NSTRING];
                if (read_expr("Exp:", expr) == TRUE) {
                    char saved[NSTRING];
                    bytecopy(saved, tracecmd, NSTRING - 1);
                    make_track(expr);
                    run_track();
                    bytecopy(tracecmd, saved, NSTRING - 1);
                    char shown[NSTRING * 2];
                    std::snprintf(shown, sizeof shown, " = [%.127s]", gtusr("track"));
                    cutforce(shown);
                    update(TRUE);
                    get_key();
                }
                again = true;
                break;
            }
            case 't': {
                char expr[NSTRING];
                if (read_expr("Exp: ", expr) == TRUE)
                    make_track(expr);
                break;
            }
            case 's':
                *stepover = true;
                macbug = FALSE;
                return TRUE;
            default:
                tbeep();
                break;
            }
        }
    }
}

// ---- executing a buffer

static WhileBlock *findblock(WhileBlock *list, Line *lp, int kind, bool atend)
{
    for (WhileBlock *wp = list; wp; wp = wp->next)
        if (wp->kind == kind && (atend ? wp->end : wp->begin) == lp)
            return wp;
    return nullptr;
}

static void failed_line(Buffer *bp, Line *lp)
{
    for (Window *wp = wheadp; wp; wp = wp->next)
        if (wp->buffer == bp) {
            wp->point_line = lp;
            wp->point_offset = 0;
            wp->flags |= WF_HARD;
        }
    bp->point_line = lp;
    bp->point_offset = 0;
}

// The pre-scan: pairs loops with their ends and counts "local" lines.
static int prescan(Buffer *bp, WhileBlock **whlist, int *nlocals)
{
    WhileBlock *stack = nullptr;
    *whlist = nullptr;
    *nlocals = 0;
    bool storing = mstore;
    const char *err = nullptr;
    Line *errline = nullptr;
    for (Line *lp = bp->header->next; lp != bp->header && !err; lp = lp->next) {
        std::int32_t i = 0;
        while (i < lp->length && (lgetc(lp, i) == ' ' || lgetc(lp, i) == '\t'))
            ++i;
        std::int32_t len = lp->length - i;
        if (len <= 0)
            continue;
        char head[20];
        std::int32_t hl = len < 19 ? len : 19;
        std::memcpy(head, ltext(lp) + i, static_cast<std::size_t>(hl));
        head[hl] = 0;
        if (storing) {
            if (starts(head, "!endm"))
                storing = false;
            continue;
        }
        if (starts(head, "store-procedure")) {
            storing = true;
            continue;
        }
        if (starts(head, "local"))
            ++*nlocals;
        int kind = starts(head, "!wh") ? BLOCK_WHILE : starts(head, "!br") ? BLOCK_BREAK : 0;
        if (kind == BLOCK_BREAK && stack == nullptr) {
            err = "%!BREAK outside of any !WHILE loop";
            errline = lp;
            break;
        }
        if (kind) {
            auto *wb = static_cast<WhileBlock *>(room(sizeof(WhileBlock)));
            if (wb == nullptr) {
                err = "%Out of memory during while scan";
                errline = lp;
                break;
            }
            *wb = WhileBlock{lp, nullptr, kind, stack};
            stack = wb;
            continue;
        }
        if (starts(head, "!endw")) {
            if (stack == nullptr) {
                err = "%!ENDWHILE with no preceding !WHILE";
                errline = lp;
                break;
            }
            for (;;) {
                WhileBlock *wb = stack;
                stack = wb->next;
                wb->end = lp;
                wb->next = *whlist;
                *whlist = wb;
                if (wb->kind == BLOCK_WHILE || stack == nullptr)
                    break;
            }
        }
    }
    if (!err && stack) {
        err = "%!WHILE with no matching !ENDWHILE";
        errline = stack->begin;
    }
    if (err) {
        freeblocks(stack);
        freeblocks(*whlist);
        *whlist = nullptr;
        errormesg(err, bp, errline);
        return FALSE;
    }
    return TRUE;
}

// Reads the declared parameters into the new local table.
static int readparams(Buffer *bp)
{
    for (ParamName *pn = bp->params; pn; pn = pn->next) {
        char value[NSTRING];
        int status = nextarg("Argument: ", value, NSTRING, enter_key());
        if (status != TRUE)
            return status;
        if (pn->name[0] != '%')
            continue;
        VarRef ref;
        if (findvar(pn->name, &ref, SCOPE_LOCAL))
            svar(&ref, value);
    }
    return TRUE;
}

static bool in_ring(const Buffer *bp, const Line *lp)
{
    if (lp == bp->header)
        return true;
    for (const Line *p = bp->header->next; p != bp->header; p = p->next)
        if (p == lp)
            return true;
    return false;
}

// Whether the executing buffer bp may have been edited by the line just
// run: it was or became the current buffer, or something ran commands of
// its own (a procedure, a hook, the debugging prompt). Once that happened,
// *touched stays set and the loop targets are checked before each jump.
static bool changed(Buffer *bp, bool watch, unsigned long serial, bool *touched)
{
    bool now = watch || bp == curbp || exec_serial != serial;
    if (now)
        *touched = true;
    return now;
}

// A line the execution is about to go to has left the buffer.
static bool lost(Buffer *bp, const Line *lp, bool suspicious)
{
    return suspicious && !in_ring(bp, lp);
}

// Puts back the kept line of an enclosing execution.
struct FormGuard {
    LineForm *old = curform;
    ~FormGuard() { curform = old; }
};

static int runlines(Buffer *bp, WhileBlock *whlist)
{
    FormTable forms;
    FormGuard keepform;
    LineForm *lastform = nullptr;   // kept form of the line run before
    Line *lp = bp->header->next;
    bool stepover = false;
    bool touched = false;    // the buffer may have been edited since the pre-scan
    while (lp != bp->header && !eexitflag) {
        // The abort key ends the execution between lines (each pass of a
        // loop too); what the lines before did stays done.
        if (interrupted())
            return stopped();
        // Only the current buffer is edited by commands: when it is the one
        // executing, its lines may change under us, so check them after.
        bool watch = bp == curbp;
        unsigned long serial = exec_serial;
        LineForm *form = nullptr;
        if (!reparse) {
            // Lines mostly run in the order they ran before.
            LineForm *guess = lastform ? lastform->follow : nullptr;
            form = guess && guess->lp == lp ? refresh(guess, lp) : formof(&forms, lp);
            if (lastform)
                lastform->follow = form;
        }
        lastform = form;
        char *copy;
        char *owned = nullptr;   // a copy made for this pass only
        if (form) {
            copy = form->copy;
        } else {
            std::size_t len = static_cast<std::size_t>(lp->length);
            copy = owned = static_cast<char *>(room(len + 1));
            if (copy == nullptr) {
                errormesg("%Out of Memory during macro execution", bp, lp);
                return FALSE;
            }
            std::memcpy(copy, ltext(lp), len);
            copy[len] = 0;
        }
        curform = form;
        if (form)
            form->hint = form->tok;
        // Lines holding a NUL end there.
        const char *eline = form ? copy + form->first : skipblanks(copy);
        Line *next = lp->next;
        int status = TRUE;
        bool fail = false;       // an execution error: FALSE after clean-up
        bool done = false;       // a normal end
        const char *err = nullptr;

        if (*eline == 0 || *eline == ';')
            goto nextline;
        if (macbug && !mstore && execlevel == 0) {
            if (debugprompt(bp, eline, &stepover) == FALSE) {
                err = "[Macro aborted]";
                goto nextline;
            }
        }
        {
            int dir = -1;
            if (form && form->dir != -2) {
                dir = form->dir;
            } else if (*eline == '!') {
                for (int i = 0; i < NDIRS; ++i)
                    if (std::strncmp(eline + 1, dname[i], static_cast<std::size_t>(dname_len[i])) == 0) {
                        dir = i;
                        break;
                    }
            }
            if (form)
                form->dir = dir;
            if (*eline == '!') {
                if (dir < 0) {
                    err = "%Unknown Directive";
                    goto nextline;
                }
                if (dir == D_ENDM) {
                    mstore = FALSE;
                    bstore = nullptr;
                    goto nextline;
                }
            }
            if (mstore) {
                if (bstore == nullptr || !buffer_exists(bstore)) {
                    mstore = FALSE;
                    bstore = nullptr;
                } else {
                    if (addline(bstore, eline) != TRUE)
                        err = "Out of memory while storing macro";
                    goto nextline;
                }
            }
            if (*eline == '*')
                goto nextline;
            if (dir < 0) {
                int olderror = exec_error;
                exec_error = FALSE;
                status = docmd(eline);
                if (changed(bp, watch, serial, &touched) && !in_ring(bp, lp)) {
                    release(owned);
                    errormesg("%Executing buffer changed", bp, bp->header);
                    return FALSE;
                }
                next = lp->next;
                if (status != TRUE) {
                    failed_line(bp, lp);
                    // A nested execution has already reported where it
                    // failed: keep that report, it names the real place.
                    if (!exec_error && !kbdabort)
                        errormesg("%Macro Failed", bp, lp);
                    release(owned);
                    return status;
                }
                exec_error = exec_error || olderror;
                goto nextline;
            }
            const char *rest = eline;
            if (form && form->rest >= 0) {
                rest = copy + form->rest;
            } else {
                while (*rest && *rest != ' ' && *rest != '\t')
                    ++rest;
                if (form)
                    form->rest = static_cast<int>(rest - copy);
            }
            const char *oldestr = execstr;
            execstr = rest;
            char tkn[NSTRING];
            switch (dir) {
            case D_IF:
                if (execlevel == 0) {
                    int truth;
                    if (condarg(tkn, &truth) != TRUE)
                        done = true;
                    else if (truth == FALSE)
                        execlevel = 1;
                } else {
                    ++execlevel;
                }
                break;
            case D_ELSE:
                if (execlevel == 0)
                    execlevel = 1;
                else if (execlevel == 1)
                    execlevel = 0;
                break;
            case D_ENDIF:
                if (execlevel)
                    --execlevel;
                break;
            case D_GOTO:
                if (execlevel == 0) {
                    execstr = token(execstr, golabel, NSTRING);
                    std::size_t ll = std::strlen(golabel);
                    Line *target = nullptr;
                    for (Line *gp = bp->header->next; gp != bp->header; gp = gp->next)
                        if (gp->length >= 1 && lgetc(gp, 0) == '*' &&
                            static_cast<std::size_t>(gp->length) >= ll + 1 &&
                            std::memcmp(ltext(gp) + 1, golabel, ll) == 0) {
                            target = gp;
                            break;
                        }
                    if (target == nullptr)
                        err = "%No such label";
                    else
                        next = target->next;
                }
                break;
            case D_RETURN:
                if (execlevel == 0) {
                    if (macarg(tkn, NSTRING) == TRUE)
                        bytecopy(rval, tkn, NSTRING - 1);
                    done = true;
                }
                break;
            case D_WHILE: {
                int truth;
                WhileBlock *wb = findblock(whlist, lp, BLOCK_WHILE, false);
                if (wb == nullptr) {
                    err = "%Internal While loop error";
                } else if (execlevel) {
                    if (lost(bp, wb->end, touched))
                        err = "%Executing buffer changed";
                    else
                        next = wb->end->next;
                } else if (condarg(tkn, &truth) != TRUE) {
                    done = true;
                } else if (truth == FALSE) {
                    changed(bp, watch, serial, &touched);
                    if (lost(bp, wb->end, touched))
                        err = "%Executing buffer changed";
                    else
                        next = wb->end->next;
                }
                break;
            }
            case D_ENDWHILE:
                if (execlevel) {
                    --execlevel;
                } else {
                    WhileBlock *wb = findblock(whlist, lp, BLOCK_WHILE, true);
                    if (wb == nullptr)
                        err = "%Internal While loop error";
                    else if (lost(bp, wb->begin, touched))
                        err = "%Executing buffer changed";
                    else
                        next = wb->begin;
                }
                break;
            case D_BREAK:
                if (execlevel == 0) {
                    WhileBlock *wb = findblock(whlist, lp, BLOCK_BREAK, false);
                    if (wb == nullptr)
                        err = "%Internal While loop error";
                    else if (lost(bp, wb->end, touched))
                        err = "%Executing buffer changed";
                    else
                        next = wb->end->next;
                }
                break;
            case D_FORCE:
                if (execlevel == 0)
                    docmd(execstr);
                break;
            default:
                break;
            }
            execstr = oldestr;
        }
    nextline:
        if (owned)
            release(owned);
        if (err) {
            errormesg(err, bp, lp);
            fail = true;
        }
        if (fail)
            return FALSE;
        if (done)
            return TRUE;
        if (stepover) {
            macbug = TRUE;
            stepover = false;
        }
        if (changed(bp, watch, serial, &touched) && !in_ring(bp, next)) {
            errormesg("%Executing buffer changed", bp, bp->header);
            return FALSE;
        }
        lp = next;
    }
    return TRUE;
}

int dobuf(Buffer *bp)
{
    if (bp == nullptr)
        return FALSE;
    if (execdepth >= MAXEXEC) {
        // Reported once per command: every level above fails in turn.
        if (!nestwarned)
            mlwrite("%%Procedures nested too deeply");
        nestwarned = TRUE;
        exec_error = TRUE;
        return FALSE;
    }
    const char *oldestr = execstr;
    int oldclexec = clexec;
    int oldmstore = mstore;
    ++execdepth;
    ++exec_serial;
    execlevel = 0;
    ++bp->exec_count;

    int status;
    WhileBlock *whlist = nullptr;
    int nlocals = 0;
    if (prescan(bp, &whlist, &nlocals) != TRUE) {
        status = FALSE;
    } else {
        thisflag = lastflag;
        if (bp->param_count < 0)
            bp->param_count = 0;
        VarTable *vt = push_locals(nlocals + bp->param_count, bp);
        if (vt == nullptr) {
            errormesg("%Out of memory allocating locals", bp, bp->header->next);
            status = FALSE;
        } else {
            status = readparams(bp);
            // The caller goes on after the arguments just read.
            oldestr = execstr;
            if (status == TRUE)
                status = runlines(bp, whlist);
            pop_locals();
        }
    }
    execlevel = 0;
    freeblocks(whlist);
    // A procedure begun here and never ended with !endm ends with the
    // buffer, so later executions run their lines instead of storing them.
    if (mstore && !oldmstore) {
        mstore = FALSE;
        bstore = nullptr;
    }
    --bp->exec_count;
    --execdepth;
    execstr = oldestr;
    clexec = oldclexec;
    return status;
}

int dofile(const char *fname)
{
    char bname[NBUFN];
    makename(bname, fname);
    unqname(bname);
    Buffer *bp = bfind(bname, TRUE, 0);
    if (bp == nullptr)
        return FALSE;
    bp->modes = MODE_VIEW;
    bp->opened = OPEN_RDONLY;
    Buffer *cb = curbp;
    curbp = bp;
    // The buffer is current here but no window shows it: a read hook that
    // switched buffers or edited would work on the window's buffer through
    // the wrong records. Command files are read without the hook.
    KeyBinding hook = readhook;
    readhook = KeyBinding{0, BIND_NONE, nullptr, nullptr};
    int status = readin(fname, FALSE);
    readhook = hook;
    curbp = cb;
    if (status != TRUE)
        return status;
    status = dobuf(bp);
    if (status != TRUE)
        return status;
    if (bp->window_count == 0)
        zotbuf(bp);
    return TRUE;
}

// ---- the commands

int execute_named_command(int f, int n)
{
    CommandFn fn = readcommand(": ", true);
    if (fn == nullptr)
        return FALSE;
    int oldclexec = clexec;
    clexec = FALSE;
    int status = fn(f, n);
    clexec = oldclexec;
    return status;
}

int execute_command_line(int, int)
{
    char cmd[NSTRING];
    int status = nextarg(": ", cmd, NSTRING, enter_key());
    if (status != TRUE)
        return status;
    execlevel = 0;
    return docmd(cmd);
}

int store_procedure(int, int)
{
    if (!clexec)
        return FALSE;
    char name[NBUFN];
    execstr = token(execstr, name, NBUFN - 2);
    char bname[NBUFN];
    procname(bname, name);
    Buffer *bp = bfind(bname, TRUE, BF_INVISIBLE);
    // A procedure that is running cannot have its lines replaced.
    if (bp == nullptr || bp->exec_count > 0 || bclear(bp) != TRUE) {
        mlwrite("Can not create macro");
        return FALSE;
    }
    for (ParamName *pn = bp->params; pn;) {
        ParamName *next = pn->next;
        release(pn);
        pn = next;
    }
    bp->params = nullptr;
    bp->param_count = 0;
    ParamName **tail = &bp->params;
    for (;;) {
        char pname[NSTRING];
        execstr = token(execstr, pname, 16);
        if (pname[0] == 0 || pname[0] == ';')
            break;
        auto *pn = static_cast<ParamName *>(room(sizeof(ParamName)));
        if (pn == nullptr) {
            mlwrite("Can not create macro");
            return FALSE;
        }
        pn->next = nullptr;
        bytecopy(pn->name, pname, 15);
        *tail = pn;
        tail = &pn->next;
        ++bp->param_count;
    }
    mstore = TRUE;
    bstore = bp;
    return TRUE;
}

static int runcount(Buffer *bp, int n)
{
    int status = TRUE;
    while (n-- > 0) {
        if (interrupted())
            return stopped();
        if ((status = dobuf(bp)) != TRUE)
            return status;
    }
    return status;
}

int execute_procedure(int, int n)
{
    char name[NSTRING];
    int status = nextarg("Execute procedure: ", name, NSTRING, enter_key());
    if (status != TRUE)
        return status;
    char bname[NBUFN];
    procname(bname, name);
    Buffer *bp = bfind(bname, FALSE, 0);
    if (bp == nullptr) {
        mlwrite("No such procedure");
        return FALSE;
    }
    return runcount(bp, n);
}

int execute_buffer(int, int n)
{
    Buffer *bp;
    if (clexec) {
        char name[NBUFN];
        if (macarg(name, NBUFN) != TRUE)
            return ABORT;
        bp = bfind(name, FALSE, 0);
    } else {
        bp = getcbuf("Execute buffer", curbp->name, FALSE);
    }
    if (bp == nullptr)
        return ABORT;
    return runcount(bp, n);
}

int execute_file(int, int n)
{
    // Once started, restricted mode reads no file it was not started on.
    if (restflag && startdone)
        return resterr();
    char fname[NSTRING + 4];
    int status = nextarg("File to execute: ", fname, NSTRING, enter_key());
    if (status != TRUE)
        return status;
    const char *path = flook(fname, TRUE);
    if (path == nullptr && std::strchr(fname, '.') == nullptr) {
        std::strcat(fname, ".cmd");
        path = flook(fname, TRUE);
    }
    if (path == nullptr) {
        if (!clexec)
            mlwrite("%%No such file as %s", fname);
        return FALSE;
    }
    char found[NFILEN];
    bytecopy(found, path, NFILEN - 1);
    while (n-- > 0) {
        if (interrupted())
            return stopped();
        if ((status = dofile(found)) != TRUE)
            return status;
    }
    return TRUE;
}

// ---- finding files

static bool readable(const char *path)
{
    std::FILE *fp = std::fopen(path, "r");
    if (fp == nullptr)
        return false;
    std::fclose(fp);
    return true;
}

// dir + "/" (when needed) + name into out; false when it does not fit.
static bool joinpath(char *out, const char *dir, std::size_t dlen, const char *name)
{
    std::size_t nl = std::strlen(name);
    bool slash = dlen > 0 && dir[dlen - 1] != '/';
    if (dlen + (slash ? 1 : 0) + nl >= NFILEN)
        return false;
    std::memcpy(out, dir, dlen);
    std::size_t at = dlen;
    if (slash)
        out[at++] = '/';
    std::memcpy(out + at, name, nl + 1);
    return true;
}

const char *flook(const char *fname, int hflag, int safe)
{
    static char fspec[NFILEN];
    if (std::strpbrk(fname, "/:\\"))
        return readable(fname) ? fname : nullptr;
    if (hflag) {
        const char *home = std::getenv("HOME");
        if (home && (!safe || home[0] == '/') &&
            joinpath(fspec, home, std::strlen(home), fname) && readable(fspec))
            return fspec;
    }
    if (!safe && readable(fname))
        return fname;
    if (const char *path = std::getenv("PATH")) {
        const char *p = path;
        for (;;) {
            const char *end = std::strchr(p, ':');
            std::size_t len = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
            // The safe search takes only absolute directories.
            if (!safe || (len > 0 && p[0] == '/'))
                if (joinpath(fspec, p, len, fname) && readable(fspec))
                    return fspec;
            if (end == nullptr)
                break;
            p = end + 1;
        }
    }
    for (int i = 2; i <= 4; ++i) {
        if (safe && pathname[i][0] == 0)
            continue;
        std::size_t len = std::strlen(pathname[i]);
        if (len + std::strlen(fname) >= NFILEN)
            continue;
        std::memcpy(fspec, pathname[i], len);
        std::strcpy(fspec + len, fname);
        if (readable(fspec))
            return fspec;
    }
    return nullptr;
}

int startup(const char *sfname)
{
    nestwarned = FALSE;
    const char *path;
    char name[NFILEN];
    if (sfname == nullptr || *sfname == 0) {
        // The default start-up file never comes from the current directory
        // or a relative PATH element: only the user's own places count.
        path = flook(pathname[0], TRUE, TRUE);
    } else {
        bytecopy(name, sfname, NFILEN - 5);
        if (std::strchr(name, '.') == nullptr)
            std::strcat(name, ".cmd");
        path = flook(name, TRUE);
    }
    if (path == nullptr)
        return TRUE;
    char found[NFILEN];
    bytecopy(found, path, NFILEN - 1);
    return dofile(found);
}

// ---- help

const char *findhelp()
{
    if (const char *p = flook(pathname[1], FALSE))
        return p;
    static char hpath[NFILEN];
#ifdef KADRE_DATADIR
    std::snprintf(hpath, sizeof hpath, "%s/%s", KADRE_DATADIR, pathname[1]);
    if (readable(hpath))
        return hpath;
#endif
#ifdef KADRE_SRCDIR
    std::snprintf(hpath, sizeof hpath, "%s/doc/%s", KADRE_SRCDIR, pathname[1]);
    if (readable(hpath))
        return hpath;
#endif
    return nullptr;
}

int help(int, int)
{
    Buffer *bp = bfind(pathname[1], FALSE, 0);
    char fname[NFILEN] = "";
    if (bp == nullptr) {
        const char *p = findhelp();
        if (p == nullptr) {
            mlwrite("[Help file is not online]");
            return FALSE;
        }
        bytecopy(fname, p, NFILEN - 1);
    }
    if (split_current_window(FALSE, 1) == FALSE)
        return FALSE;
    if (bp == nullptr) {
        bp = bfind(pathname[1], TRUE, 0);
        if (bp == nullptr)
            return FALSE;
        bytecopy(bp->file_name, fname, NFILEN - 1);
        bp->active = FALSE;
    }
    if (swbuffer(bp) != TRUE)
        return FALSE;
    curwp->buffer->modes |= MODE_VIEW;
    curwp->buffer->opened |= OPEN_RDONLY;
    curwp->buffer->flags |= BF_INVISIBLE;
    for_each_window([](Window *wp) { wp->flags |= WF_MODE; });
    return TRUE;
}
