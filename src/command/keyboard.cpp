// Keystroke input above the driver: macro playback and push-back (tgetc),
// the extended-key form (get_key), one prefix key (getcmd), and the
// keyboard-macro commands.
#include "command/keyboard.h"

#include "command/bind.h"
#include "command/main.h"
#include "display/display.h"
#include "text/text.h"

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

int tgetc()
{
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
        c = term.get_char();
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
    return TRUE;
}
