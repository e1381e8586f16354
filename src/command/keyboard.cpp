// Keystroke input above the driver: macro playback and push-back (tgetc),
// the extended-key form (get_key), one prefix key (getcmd), and the
// keyboard-macro commands.
#include "command/keyboard.h"

#include "command/bind.h"
#include "command/main.h"
#include "display/display.h"
#include "display/term.h"
#include "display/signals.h"
#include "files/files.h"
#include "text/text.h"
#include "text/utf8.h"

#include <chrono>
#include <cstring>

// The texts of the pastes recorded in the keyboard macro, in order; each
// KEY_PASTE of the macro stands for the next one.
static char *kbdpaste[NKBDPASTE];
static std::int32_t kbdpastelen[NKBDPASTE];
static int nkbdpaste = 0;
static int kbdpasteplay = 0;    // the next one to play

static void forget_pastes()
{
    for (int i = 0; i < nkbdpaste; ++i)
        release(kbdpaste[i]);
    nkbdpaste = kbdpasteplay = 0;
    pastetext = paste_text();    // never one of the copies just freed
    pastelen = paste_length();
}

// Keeps a copy of the paste just read for the macro; FALSE when there is
// no room for it.
static bool record_paste()
{
    if (nkbdpaste == NKBDPASTE)
        return false;
    auto *copy = static_cast<char *>(room(static_cast<std::size_t>(pastelen) + 1));
    if (copy == nullptr)
        return false;
    std::memcpy(copy, pastetext, static_cast<std::size_t>(pastelen));
    copy[pastelen] = 0;
    kbdpaste[nkbdpaste] = copy;
    kbdpastelen[nkbdpaste++] = pastelen;
    return true;
}

static int played(int c)
{
    if (c == KEY_PASTE) {
        bool have = kbdpasteplay < nkbdpaste;
        pastetext = have ? kbdpaste[kbdpasteplay] : "";
        pastelen = have ? kbdpastelen[kbdpasteplay] : 0;
        ++kbdpasteplay;
    }
    return c;
}

// ---- the abort key while a command runs

using kclock = std::chrono::steady_clock;
static constexpr auto POLL_AFTER = std::chrono::milliseconds(40);
static constexpr int NHELD = 256;
static int held[NHELD];          // keys read while polling, for tgetc
static int heldlo = 0, heldhi = 0;
static kclock::time_point nextpoll;
static bool abortshown = false;  // this command's "[Aborted]" is out
static constexpr int MAXSTRIDE = 16;
static int pollstride = 1;       // interrupted() calls per clock reading
static int pollskip = 0;         // calls left before the next reading
static kclock::time_point lastread;

static bool hold(const int *ks, int n)
{
    if (heldlo > 0 && heldhi + n > NHELD) {
        for (int i = heldlo; i < heldhi; ++i)
            held[i - heldlo] = held[i];
        heldhi -= heldlo;
        heldlo = 0;
    }
    if (heldhi + n > NHELD)
        return false;
    for (int i = 0; i < n; ++i)
        held[heldhi++] = ks[i];
    return true;
}

int abort_poll()
{
    // A hang-up or kill stops the command as the abort key does; the edit
    // loop then acts on it.
    if (sigexit_seen)
        kbdabort = TRUE;
    // Once the held keys fill their room the rest stay with the system
    // until the command ends: typed keys are never dropped.
    while (!kbdabort && heldhi - heldlo <= NHELD - 5 && typahead()) {
        int c = term.get_char();
        if (c == 0) {
            // An extended key (a mouse report, Ctrl-space): its entries are
            // positions and bits, not keys; kept whole or dropped whole.
            int ext[5] = {0, term.get_char()};
            int n = 2;
            if (ext[1] & (KEY_MOUSE >> 8)) {
                ext[n++] = term.get_char();
                ext[n++] = term.get_char();
            }
            ext[n++] = term.get_char();
            if (!hold(ext, n))
                term.beep();
            continue;
        }
        int k = c;
        int low = k & 0xff;
        if (low < 0x20 || low == 0x7f)
            k = (k ^ 0x40) | KEY_CTRL;
        if (k == abortc) {
            kbdabort = TRUE;
            if (kbdmode == KBD_PLAY)
                kbdmode = KBD_STOP;   // the abort key stops the macro too
        } else if (!hold(&c, 1)) {
            term.beep();
        }
    }
    return kbdabort;
}

int interrupted()
{
    if (kbdabort)
        return TRUE;
    if (abort_after >= 0 && abort_after-- == 0) {
        kbdabort = TRUE;
        return TRUE;
    }
    // Reading the clock costs more than a fast line of a loop: while calls
    // come close together it is read only every few calls, and again at
    // every call as soon as they come slowly, so the abort key is still
    // seen within a few hundredths of a second.
    if (pollskip > 0) {
        --pollskip;
        return FALSE;
    }
    kclock::time_point now = kclock::now();
    auto gap = now - lastread;
    lastread = now;
    if (gap < std::chrono::microseconds(500))
        pollstride = pollstride < MAXSTRIDE ? pollstride * 2 : MAXSTRIDE;
    else if (gap > std::chrono::milliseconds(4))
        pollstride = 1;
    pollskip = pollstride - 1;
    if (now < nextpoll)
        return FALSE;
    nextpoll = now + POLL_AFTER;
    return abort_poll();
}

void abort_reset()
{
    kbdabort = FALSE;
    abortshown = false;
    // A playing macro runs one command per key: it is looked at on its
    // own schedule, not from each command's start.
    if (kbdmode != KBD_PLAY) {
        nextpoll = kclock::now() + POLL_AFTER;
        pollskip = 0;
    }
}

void held_clear()
{
    heldlo = heldhi = 0;
    kbdabort = FALSE;
}

int stopped()
{
    if (!abortshown) {
        term.beep();
        mlwrite("[Aborted]");
    }
    abortshown = true;
    return ABORT;
}

int tgetc()
{
    if (kbdmode == KBD_PLAY && interrupted()) {
        kbdmode = KBD_STOP;
        stopped();
    }
    if (kbdmode == KBD_PLAY) {
        if (kbdptr < kbdend)
            return played(kbdm[kbdptr++]);
        if (--kbdrep > 0 && kbdend > 0) {
            kbdptr = 0;
            kbdpasteplay = 0;
            return played(kbdm[kbdptr++]);
        }
        kbdmode = KBD_STOP;
        update(FALSE);
    }
    int c;
    if (cpending) {
        c = charpending;
        cpending = FALSE;
    } else {
        if (heldlo < heldhi) {
            c = held[heldlo++];
            if (heldlo == heldhi)
                heldlo = heldhi = 0;
        } else {
            mlnewkey();
            recover_arm();     // a wait for the keyboard: the idle write is due in it
            c = term.get_char();
        }
        if (c == KEY_PASTE) {
            pastetext = paste_text();
            pastelen = paste_length();
        }
    }
    lastkey = c;
    if (kbdmode == KBD_RECORD) {
        if (c == KEY_PASTE && !record_paste()) {
            kbdmode = KBD_STOP;     // the macro could not play it back
            term.beep();
            return c;
        }
        kbdm[kbdptr++] = static_cast<std::int16_t>(c);
        kbdend = kbdptr;
        if (kbdptr == NKBDM - 1) {
            kbdmode = KBD_STOP;
            term.beep();
        }
    }
    return c;
}

int get_key()
{
    int c = tgetc();
    if (c == 0) {
        int upper = tgetc();
        if (upper & (KEY_MOUSE >> 8)) {
            xpos = tgetc();
            ypos = tgetc();
        }
        c = tgetc() | (upper << 8);
    }
    int low = c & 0xff;
    if (low < 0x20 || low == 0x7f)
        c = (c ^ 0x40) | KEY_CTRL;
    return c;
}

int getcmd()
{
    int c = get_key();
    KeyBinding *kp = getbind(c);
    if (kp && kp->kind == BIND_COMMAND && (kp->fn == meta_prefix || kp->fn == ctlx_prefix)) {
        int bits = kp->fn == meta_prefix ? KEY_META : KEY_CTLX;
        int k = get_key();
        return ((k & ~0xff) | upperc(k & 0xff)) | bits;
    }
    return c;
}

// True when a key can be read without waiting for the user.
static bool keywaiting()
{
    if (kbdmode == KBD_PLAY)
        return kbdptr < kbdend;
    return cpending || typahead();
}

int getu8key(unsigned char *out)
{
    int want = out[0] >= 0xf5 ? 1 : out[0] >= 0xf0 ? 4 : out[0] >= 0xe0 ? 3 : out[0] >= 0xc2 ? 2 : 1;
    int n = 1;
    while (n < want && keywaiting()) {
        int c = tgetc();
        if (c < 0x80 || c > 0xbf) {
            // Read again next time, and recorded or played only once.
            if (kbdmode == KBD_PLAY) {
                --kbdptr;
            } else {
                if (kbdmode == KBD_RECORD && kbdptr > 0)
                    kbdend = --kbdptr;
                cpending = TRUE;
                charpending = c;
            }
            break;
        }
        out[n++] = static_cast<unsigned char>(c);
    }
    return n;
}

int ectoc(int c)
{
    if (c == (KEY_CTRL | ' '))
        return 0;
    if (c & KEY_CTRL)
        c = (c & ~KEY_CTRL) ^ 0x40;
    if (c & KEY_FN)
        c &= 0xff;
    return c;
}

int ctoec(int c)
{
    if (c == 0)
        return KEY_CTRL | ' ';
    if (c < 0x20 || c == 0x7f)
        return (c ^ 0x40) | KEY_CTRL;
    return c;
}

int begin_macro(int, int)
{
    if (kbdmode != KBD_STOP) {
        mlwrite("%%Macro already active");
        return FALSE;
    }
    mlwrite("[Start macro]");
    kbdptr = kbdend = 0;
    forget_pastes();
    kbdmode = KBD_RECORD;
    return TRUE;
}

int end_macro(int, int)
{
    if (kbdmode == KBD_STOP) {
        mlwrite("%%Macro not active");
        return FALSE;
    }
    if (kbdmode == KBD_RECORD) {
        mlwrite("[End macro]");
        kbdmode = KBD_STOP;
    }
    return TRUE;
}

int execute_macro(int, int n)
{
    if (kbdmode != KBD_STOP) {
        mlwrite("%%Macro already active");
        return FALSE;
    }
    if (n <= 0)
        return TRUE;
    kbdrep = n;
    kbdmode = KBD_PLAY;
    kbdptr = 0;
    kbdpasteplay = 0;
    // The boundary before this command starts the macro's one undo step.
    if (undo_hold == nullptr) {
        undo_hold = curbp;
        kbdhold = true;
    }
    return TRUE;
}
