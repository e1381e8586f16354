// The binding table keytab, the printed form of key codes and its parser,
// command-name lookup, and the executor that every key and hook runs through.
#include "command/bind.h"

#include "command/keyboard.h"
#include "command/main.h"
#include "display/display.h"
#include "language/language.h"
#include "text/text.h"

#include <cstring>
#include <initializer_list>

// Bindings are packed from slot 0, and the first BIND_NONE slot ends the table. Every scan relies
// on that terminator being present.
KeyBinding keytab[NBINDS];
KeyBinding cmdhook, readhook, writehook, exbhook, bufhook, exithook, wraphook;

void initbind()
{
    // Zeroing sets each kind to BIND_NONE, so the slot after the last default is already the
    // terminator.
    std::memset(keytab, 0, sizeof keytab);
    for (int i = 0; i < numdefbind; ++i) {
        keytab[i].code = static_cast<std::int16_t>(defbind[i].code);
        keytab[i].kind = BIND_COMMAND;
        keytab[i].fn = defbind[i].fn;
        keytab[i].buf = nullptr;
    }
    auto cmd = [](KeyBinding &h, CommandFn fn) {
        h.code = 0;
        h.kind = BIND_COMMAND;
        h.fn = fn;
        h.buf = nullptr;
    };
    cmd(cmdhook, nop);
    cmd(readhook, nop);
    cmd(writehook, nop);
    cmd(exbhook, nop);
    cmd(bufhook, nop);
    cmd(exithook, nop);
    cmd(wraphook, wrap_word);
}

int nbinds()
{
    int n = 0;
    while (n < NBINDS && keytab[n].kind != BIND_NONE)
        ++n;
    return n;
}

KeyBinding *getbind(int code)
{
    for (KeyBinding *kp = keytab; kp->kind != BIND_NONE; ++kp)
        if (kp->code == code)
            return kp;
    return nullptr;
}

// A code already bound is overwritten in place; a new one takes the terminator's slot and the
// terminator moves up. The kind must not be BIND_NONE, since that would end the table early and
// hide the bindings behind it.
int addbind(int code, int kind, CommandFn fn, Buffer *buf)
{
    KeyBinding *kp = getbind(code);
    if (kp == nullptr) {
        int n = nbinds();
        // One slot stays free for the terminator: with 300 slots, the 299th binding goes into slot
        // 298 and the terminator into 299, and the next is refused.
        if (n >= NBINDS - 1) {
            mlwrite("Binding table FULL!");
            return FALSE;
        }
        kp = &keytab[n];
        keytab[n + 1] = KeyBinding{0, BIND_NONE, nullptr, nullptr};
    }
    kp->code = static_cast<std::int16_t>(code);
    kp->kind = static_cast<std::int16_t>(kind);
    kp->fn = kind == BIND_COMMAND ? fn : nullptr;
    kp->buf = kind == BIND_PROCEDURE ? buf : nullptr;
    return TRUE;
}

// Hooks run inside or between the user's commands; a boundary of their own
// would split typed text (the command hook runs before every key) into one
// undo step per character.
static bool ishook(const KeyBinding *kp)
{
    // A hook is recognised by its address, so a copy of one would be run as an ordinary key.
    return kp == &cmdhook || kp == &readhook || kp == &writehook || kp == &exbhook ||
           kp == &bufhook || kp == &exithook || kp == &wraphook;
}

// The hooks running now, and the procedures they run: a hook that set off
// itself again (a buffer hook that switches buffers) would fan out over
// every level of nesting, so its second call is skipped.
static const KeyBinding *hookrun[8];
static const Buffer *hookbuf[8];
static int nhookrun = 0;

static bool hookbusy(const KeyBinding *kp)
{
    // Two different hooks that share a procedure block each other too, because the buffer is
    // compared as well as the hook.
    for (int i = 0; i < nhookrun; ++i)
        if (hookrun[i] == kp || (kp->kind == BIND_PROCEDURE && hookbuf[i] == kp->buf))
            return true;
    return false;
}

static int runbinding(KeyBinding *kp, int f, int n);

// A null binding and a skipped hook both return TRUE, so the caller carries on as if the hook had
// succeeded.
int execkey(KeyBinding *kp, int f, int n)
{
    if (kp == nullptr)
        return TRUE;
    if (!ishook(kp))
        return runbinding(kp, f, n);
    if (hookbusy(kp) || nhookrun >= 8)
        return TRUE;
    hookrun[nhookrun] = kp;
    // The buffer is noted separately because the hook may be set to something else while its
    // procedure runs.
    hookbuf[nhookrun] = kp->kind == BIND_PROCEDURE ? kp->buf : nullptr;
    ++nhookrun;
    int status = runbinding(kp, f, n);
    --nhookrun;
    return status;
}

static int runbinding(KeyBinding *kp, int f, int n)
{
    switch (kp->kind) {
    case BIND_COMMAND:
        // The undo boundary goes in before the command, so that its changes form a step of their
        // own.
        if (!ishook(kp))
            undo_insert(UNDO_CMND, 0, nullptr);
        return kp->fn(f, n);
    case BIND_PROCEDURE:
        // The count repeats the procedure, ending at the first status other than TRUE. A count of
        // zero or less runs nothing and still returns TRUE.
        while (n-- > 0) {
            if (interrupted())
                return stopped();
            int status = dobuf(kp->buf);
            if (status != TRUE)
                return status;
        }
        return TRUE;
    default:
        return TRUE;
    }
}

const char *getfname(const KeyBinding *kp)
{
    if (kp == nullptr)
        return nullptr;
    if (kp->kind == BIND_COMMAND) {
        for (const CommandName *np = names; np->function; ++np)
            if (np->function == kp->fn)
                return np->name;
        return nullptr;
    }
    if (kp->kind == BIND_PROCEDURE) {
        // The pointer is looked up in the buffer list before its name is read, so a buffer no
        // longer listed gives null.
        for (Buffer *bp = bheadp; bp; bp = bp->next)
            if (bp == kp->buf)
                return bp->name;
        return nullptr;
    }
    return nullptr;
}

CommandFn fncmatch(std::string_view name)
{
    if (name.size() > 128)
        name = name.substr(0, 128);
    // The binary search needs names sorted in plain character order; an entry out of place may not
    // be found. Starting at numfunc - 1 keeps the closing null entry out of the comparison.
    int lo = 0, hi = numfunc - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        std::string_view cand(names[mid].name);
        int cmp = name.compare(cand.substr(0, 128));
        if (cmp == 0)
            return names[mid].function;
        if (cmp < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return nullptr;
}

// Prefixes are written in the order in which stock() tests for them, so the form can be read back.
// With every prefix present, that is twelve characters, then "^", the key and the final null: 15
// bytes, exactly NCMDSTR.
char *cmdstr(int c, char *out)
{
    char *p = out;
    if (c & KEY_CTLX) { *p++ = '^'; *p++ = 'X'; }
    if (c & KEY_ALT) { *p++ = 'A'; *p++ = '-'; }
    if (c & KEY_SHIFT) { *p++ = 'S'; *p++ = '-'; }
    if (c & KEY_MOUSE) { *p++ = 'M'; *p++ = 'S'; }
    if (c & KEY_META) { *p++ = 'M'; *p++ = '-'; }
    if (c & KEY_FN) { *p++ = 'F'; *p++ = 'N'; }
    int ch = c & 0xff;
    if (c & KEY_CTRL) {
        bool first = p == out;
        *p++ = '^';
        // A bare control-space would print as "^" and an invisible blank, so it shows as "^@".
        // After a prefix the blank is kept.
        if (first && ch == ' ')
            ch = '@';
    }
    *p++ = static_cast<char>(ch);
    *p = 0;
    return out;
}

// Each prefix is tested once, in fixed order, so prefixes in another order are taken as the key
// itself. "^X^S" gives KEY_CTLX, KEY_CTRL and 'S', or 0x553, while "^X" alone is control-X because
// nothing follows it.
int stock(char *text)
{
    int c = 0;
    char *p = text;
    if (p[0] == '^' && p[1] == 'X' && p[2] != 0) { c |= KEY_CTLX; p += 2; }
    if (p[0] == 'A' && p[1] == '-') { c |= KEY_ALT; p += 2; }
    if (p[0] == 'S' && p[1] == '-') { c |= KEY_SHIFT; p += 2; }
    if (p[0] == 'M' && p[1] == 'S') { c |= KEY_MOUSE; p += 2; }
    if (p[0] == 'M' && p[1] == '-') { c |= KEY_META; p += 2; }
    if (p[0] == 'F' && p[1] == 'N') { c |= KEY_FN; p += 2; }
    if (p[0] == '^' && p[1] != 0) {
        c |= KEY_CTRL;
        ++p;
        // This writes into the caller's text, which therefore must not be a string literal.
        if (*p == '@')
            *p = ' ';
    }
    int ch = static_cast<unsigned char>(*p);
    // A raw control character becomes its letter plus KEY_CTRL: 0x1b turns into 0x15b. Empty text
    // reads as 0 and gives 0x140.
    if (ch < 0x20) {
        ch += 0x40;
        c |= KEY_CTRL;
    }
    // Case is folded after M- or ^X, so "M-x" and "M-X" are one key. Function, mouse, shift and
    // alt keys keep their case.
    if (!(c & (KEY_FN | KEY_MOUSE | KEY_SHIFT | KEY_ALT)) && (c & (KEY_META | KEY_CTLX)))
        ch = upperc(ch);
    return c | ch;
}

const char *transbind(char *text)
{
    const char *name = getfname(getbind(stock(text)));
    return name ? name : "ERROR";
}

int getckey(int raw)
{
    // While a command line is executing, the key is taken from its next argument instead of the
    // keyboard; a failed read gives 0.
    if (clexec) {
        char tok[NSTRING];
        if (macarg(tok, NSTRING) != TRUE)
            return 0;
        return stock(tok);
    }
    return raw ? get_key() : getcmd();
}

// An empty name clears the hook. A command name wins over a procedure of the same name, and an
// unknown name leaves the hook as it was.
int set_key(KeyBinding *hook, const char *name)
{
    if (*name == 0) {
        *hook = KeyBinding{0, BIND_NONE, nullptr, nullptr};
        return TRUE;
    }
    if (CommandFn fn = fncmatch(name)) {
        *hook = KeyBinding{0, BIND_COMMAND, fn, nullptr};
        return TRUE;
    }
    char bname[NBUFN];
    std::size_t len = std::strlen(name);
    // Two brackets and the final null must fit; a longer name falls through to the error message.
    if (len + 2 < sizeof bname) {
        bname[0] = '[';
        std::memcpy(bname + 1, name, len);
        bname[len + 1] = ']';
        bname[len + 2] = 0;
        if (Buffer *bp = bfind(bname, FALSE, 0)) {
            *hook = KeyBinding{0, BIND_PROCEDURE, nullptr, bp};
            return TRUE;
        }
    }
    mlwrite("[No such function]");
    return FALSE;
}

// Fills the gap with the last binding to keep the table packed, which changes the order. The slot
// must be in use, and pointers to the last binding become stale.
static void unbind_slot(KeyBinding *kp)
{
    int last = nbinds() - 1;
    KeyBinding *lp = &keytab[last];
    if (kp != lp)
        *kp = *lp;
    *lp = KeyBinding{0, BIND_NONE, nullptr, nullptr};
}

int unbindchar(int code)
{
    KeyBinding *kp = getbind(code);
    if (kp == nullptr)
        return FALSE;
    unbind_slot(kp);
    return TRUE;
}

// Only the address of the buffer is compared; its contents are not read.
void unbind_buf(Buffer *bp)
{
    // A hook left pointing at a deleted procedure would run freed memory.
    for (KeyBinding *hp : {&cmdhook, &readhook, &writehook, &exbhook, &bufhook, &exithook, &wraphook})
        if (hp->kind == BIND_PROCEDURE && hp->buf == bp)
            *hp = KeyBinding{0, BIND_NONE, nullptr, nullptr};
    KeyBinding *kp = keytab;
    while (kp->kind != BIND_NONE) {
        if (kp->kind == BIND_PROCEDURE && kp->buf == bp)
            unbind_slot(kp);    // the last binding moved here: look again
        else
            ++kp;
    }
}
