// Key codes, their printed form, the binding table keytab, the sorted
// command-name table and the seven hooks.
#pragma once

#include "command/commands.h"
#include "text/records.h"

#include <cstdint>
#include <string_view>

inline constexpr int KEY_CTRL = 0x0100;
inline constexpr int KEY_META = 0x0200;
inline constexpr int KEY_CTLX = 0x0400;
inline constexpr int KEY_FN = 0x0800;
inline constexpr int KEY_MOUSE = 0x1000;
inline constexpr int KEY_SHIFT = 0x2000;
inline constexpr int KEY_ALT = 0x4000;
// A bracketed paste: the terminal's one key for a whole pasted text
// (paste_text). No terminal key has both the mouse and function bits.
inline constexpr int KEY_PASTE = KEY_MOUSE | KEY_FN | 'P';
// A complete control sequence from the terminal that no key is registered
// for (a modified key this editor has no meaning for). Never bound: it
// shows "[Key not bound]" and inserts nothing.
inline constexpr int KEY_UNKNOWN = KEY_MOUSE | KEY_FN | 'U';

inline constexpr int BIND_NONE = 0;
inline constexpr int BIND_COMMAND = 1;
inline constexpr int BIND_PROCEDURE = 2;

// One binding of keytab, and the form of each hook. target is a CommandFn
// for BIND_COMMAND and a Buffer for BIND_PROCEDURE.
struct KeyBinding {
    std::int16_t code;  // key code
    std::int16_t kind;  // BIND_ kind
    CommandFn fn;       // command run (BIND_COMMAND)
    Buffer *buf;        // procedure buffer (BIND_PROCEDURE)
};

struct CommandName {
    const char *name;
    CommandFn function;
};

struct DefaultBinding {
    int code;
    CommandFn fn;
};

inline constexpr int NBINDS = 300; // keytab slots, one always the terminator
inline constexpr int NCMDSTR = 15; // room for the longest printed key form

inline constexpr int to_upper_ascii(int c) { return c >= 'a' && c <= 'z' ? c - 0x20 : c; }

// Parses a printed key form at compile time for the default tables. The
// run-time parser stock() uses the editor's own case tables.
constexpr int keycode(std::string_view s)
{
    int c = 0;
    std::size_t i = 0;
    auto starts = [&](std::string_view p) { return s.substr(i, p.size()) == p; };
    if (starts("^X") && s.size() > i + 2) { c |= KEY_CTLX; i += 2; }
    if (starts("A-")) { c |= KEY_ALT; i += 2; }
    if (starts("S-")) { c |= KEY_SHIFT; i += 2; }
    if (starts("MS")) { c |= KEY_MOUSE; i += 2; }
    if (starts("M-")) { c |= KEY_META; i += 2; }
    if (starts("FN")) { c |= KEY_FN; i += 2; }
    if (starts("^") && s.size() > i + 1) {
        c |= KEY_CTRL;
        ++i;
        if (s[i] == '@') return c | ' ';
    }
    int ch = i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
    if (ch < 0x20) { ch += 0x40; c |= KEY_CTRL; }
    if (!(c & (KEY_FN | KEY_MOUSE | KEY_SHIFT | KEY_ALT)) && (c & (KEY_META | KEY_CTLX)))
        ch = to_upper_ascii(ch);
    return c | ch;
}

extern KeyBinding keytab[NBINDS];
extern KeyBinding cmdhook, readhook, writehook, exbhook, bufhook, exithook, wraphook;

extern const CommandName names[];
extern const int numfunc;
extern const DefaultBinding defbind[];
extern const int numdefbind;

void initbind();                          // copy the defaults into keytab
KeyBinding *getbind(int code);            // first binding of the code, or null
int execkey(KeyBinding *kp, int f, int n);
const char *getfname(const KeyBinding *kp);
CommandFn fncmatch(std::string_view name);
char *cmdstr(int code, char *out);        // printed form; out holds NCMDSTR bytes
int stock(char *text);                    // parse a printed form
const char *transbind(char *text);
int getckey(int raw);
int set_key(KeyBinding *hook, const char *name);
int unbindchar(int code);
void unbind_buf(Buffer *bp);
int addbind(int code, int kind, CommandFn fn, Buffer *buf); // add or replace
int nbinds();                             // bindings in use
