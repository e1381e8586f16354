// Keystroke input above the driver: macro playback and push-back (tgetc),
// the extended-key form (get_key), one prefix key (getcmd), and the
// keyboard-macro commands.
#include "command/keyboard.h"

#include "command/bind.h"
#include "command/main.h"
#include "display/display.h"
#include "text/text.h"
#include "text/utf8.h"

int tgetc()
{
    if (kbdmode == KBD_PLAY) {
        if (kbdptr < kbdend)
            return kbdm[kbdptr++];
        if (--kbdrep > 0 && kbdend > 0) {
            kbdptr = 0;
            return kbdm[kbdptr++];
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
    }
    lastkey = c;
    if (kbdmode == KBD_RECORD) {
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
    return TRUE;
}
