// Prompts on the message line: yes/no questions, string replies with
// quoting and erasing, and the completing readers for buffer, command and
// file names. While a command line runs (clexec) the answers come from it.
#include "command/input.h"

#include "command/bind.h"
#include "command/keyboard.h"
#include "command/main.h"
#include "display/display.h"
#include "display/term.h"
#include "files/files.h"
#include "language/language.h"
#include "text/text.h"
#include "text/utf8.h"

#include <pwd.h>

#include <cstdlib>
#include <cstring>

// ---- echo on the message line

static void mlstr(const char *s)
{
    // The cast keeps bytes from 0x80 up from reaching mlout as negative numbers.
    while (*s)
        mlout(static_cast<unsigned char>(*s++));
}

void outstring(const char *s)
{
    if (disinp)
        mlstr(s);
}

void ostring(const char *s)
{
    if (discmd)
        mlstr(s);
}

// Columns a reply byte takes when echoed: "<NL>", "^X" or itself.
static int echowidth(int c)
{
    // These widths must agree with what echoform writes, or rubout would erase too few or too many
    // columns.
    if (c == '\r')
        return 4;
    if (c < 0x20 || c == 0x7f)
        return 2;
    return 1;
}

void echoform(int c, char *out)
{
    if (c == '\r') {
        std::strcpy(out, "<NL>");
    } else if (c < 0x20 || c == 0x7f) {
        out[0] = '^';
        // Flipping bit 0x40 gives the letter of a control byte: 0x01 becomes 0x41, "^A", and 0x7f
        // becomes 0x3f, "^?".
        out[1] = static_cast<char>(c ^ 0x40);
        out[2] = 0;
    } else {
        out[0] = static_cast<char>(c);
        out[1] = 0;
    }
}

int echoform_at(const char *text, char *out)
{
    auto *s = reinterpret_cast<const unsigned char *>(text);
    if (utf8 && s[0] >= 0x80) {
        std::int32_t cp;
        // At most four bytes are offered, and strnlen stops at the terminator, so a sequence cut
        // off by the end of the text isn't read past it. Four bytes and a terminator fill out.
        int len = u8decode(s, static_cast<std::int32_t>(strnlen(text, 4)), &cp);
        std::memcpy(out, text, static_cast<std::size_t>(len));
        out[len] = 0;
        return len;
    }
    echoform(s[0], out);
    return 1;
}

// Writes without asking disinp or discmd, so callers decide whether to echo. Returns the columns
// used, for them to add to their own column.
int echochar(int c)
{
    char form[5];
    echoform(c & 0xff, form);
    mlstr(form);
    term.flush();
    return echowidth(c & 0xff);
}

// Shows text from col on and returns the column after it. The limit is tested before each
// character: with lastcol 64 and text left over at column 64, a "$" goes there and 65 is returned.
int echostring(const char *text, int col, int lastcol)
{
    auto *s = reinterpret_cast<const unsigned char *>(text);
    auto len = static_cast<std::int32_t>(std::strlen(text));
    for (std::int32_t off = 0; off < len;) {
        if (col >= lastcol) {
            mlout('$');
            ++col;
            break;
        }
        movecursor(term.rows, col);
        if (!utf8 || s[off] < 0x80) {
            col += echochar(s[off++]);
            continue;
        }
        // A character's bytes go out together.
        std::int32_t cp;
        int n = u8decode(s + off, len - off, &cp);
        for (int i = 0; i < n; ++i)
            mlout(s[off + i]);
        // Called once the whole sequence is out, since mlout was given it byte by byte.
        mlshowpending();
        term.flush();
        col += mlwidth(s + off, n);
        off += n;
    }
    movecursor(term.rows, col);
    return col;
}

// Rubs out the last reply character, which starts at buf[at] and ends at
// buf[end]: as many columns as its echo took.
static void rubout(const char *buf, int at, int end)
{
    int c = static_cast<unsigned char>(buf[at]);
    // Such a character may take no column, one or two, and may carry marks, so its width is
    // measured from its bytes. Both the width and the byte count go to mlrubout.
    if (end - at > 1 || (utf8 && c >= 0x80)) {
        if (disinp)
            mlrubout(mlwidth(reinterpret_cast<const unsigned char *>(buf) + at, end - at), end - at);
        return;
    }
    int w = echowidth(c);
    // Each "\b \b" clears one column. For "<NL>", of width 4, two of them clear two columns and
    // the last string clears the other two.
    outstring("\b \b");
    if (w >= 2)
        outstring("\b \b");
    if (w == 4)
        outstring("\b\b  \b\b");
}

// Start of the last character of the cpos bytes of buf, with its marks.
static int lastchar(const char *buf, int cpos)
{
    // Needs cpos above 0. Outside UTF-8 mode each byte is a character.
    if (!utf8)
        return cpos - 1;
    return u8prev(reinterpret_cast<const unsigned char *>(buf), cpos, cpos);
}

// ---- yes/no and string replies

int mlyesno(const char *prompt)
{
    mlwrite("%s [y/n]? ", prompt);
    int c = getcmd();
    // The abort key is tested first, so that callers can tell giving up from a plain no. Any key
    // other than y or Y counts as no, Enter included.
    if (c == abortc)
        return ABORT;
    if (c == 'y' || c == 'Y')
        return TRUE;
    return FALSE;
}

int mlreply(const char *prompt, char *buf, int nbuf)
{
    if (clexec)
        return nextarg(prompt, buf, nbuf, ctoec('\r'));
    // With the prompt switched off the cursor still has to go to the message line, because the
    // echo of the reply depends on disinp and not on discmd.
    if (discmd)
        mlwrite("%s", prompt);
    else
        movecursor(term.rows, 0);
    return getstring(buf, nbuf, ctoec('\r'));
}

static void addchar(char *buf, int &cpos, int nbuf, int c)
{
    // One byte is kept for the terminator: nbuf 5 takes four bytes. A byte too many is dropped
    // without an echo, so the screen shows just what buf holds.
    if (cpos >= nbuf - 1)
        return;
    buf[cpos++] = static_cast<char>(c);
    buf[cpos] = 0;
    if (disinp) {
        char form[5];
        echoform(c, form);
        mlstr(form);
    }
}

// A character of several bytes goes in whole or not at all.
static void addseq(char *buf, int &cpos, int nbuf, const unsigned char *seq, int len)
{
    if (cpos + len > nbuf - 1)
        return;
    for (int i = 0; i < len; ++i) {
        buf[cpos++] = static_cast<char>(seq[i]);
        if (disinp)
            mlout(seq[i]);
    }
    buf[cpos] = 0;
    if (disinp)
        mlshowpending();
}

// Reads keys into buf until eolchar. Returns TRUE for a reply, FALSE for an empty one and ABORT
// after the abort key, with buf emptied. A quote key makes the next key lose its special meaning,
// so the end, abort and erase keys, and the quote key itself, can be entered as text.
int getstring(char *buf, int nbuf, int eolchar)
{
    if (nbuf <= 0)
        return FALSE;
    int cpos = 0;
    bool quotef = false;
    buf[0] = 0;
    for (;;) {
        int c = get_key();
        if (c == KEY_PASTE) {
            // A paste is text for the answer up to its first line break;
            // the rest is dropped, never run.
            for (std::int32_t i = 0; i < pastelen && pastetext[i] != '\r'; ++i)
                addchar(buf, cpos, nbuf, static_cast<unsigned char>(pastetext[i]));
            // A quote typed just before a paste is used up by it and doesn't carry over to the
            // next key.
            quotef = false;
            term.flush();
            continue;
        }
        if (!quotef) {
            if (c == eolchar) {
                buf[cpos] = 0;
                mlerase();
                return cpos != 0 ? TRUE : FALSE;
            }
            if (c == abortc) {
                buf[0] = 0;
                abort_command(FALSE, 0);
                term.flush();
                return ABORT;
            }
            // Function and mouse keys have no text and are ignored, unless they were quoted; then
            // their key name is entered further down.
            if (c & (KEY_FN | KEY_MOUSE))
                continue;
            if (c == (KEY_CTRL | 'H') || c == (KEY_CTRL | '?') || c == 0x7f) {
                if (cpos > 0) {
                    int at = lastchar(buf, cpos);
                    // The screen is erased before buf is cut, because rubout measures the
                    // character from its bytes.
                    rubout(buf, at, cpos);
                    cpos = at;
                    buf[cpos] = 0;
                    term.flush();
                }
                continue;
            }
            // Gives an empty reply that still returns TRUE, where ending an empty line with
            // eolchar returns FALSE.
            if (c == (KEY_CTRL | 'K')) {
                buf[0] = 0;
                mlwrite("");
                term.flush();
                return TRUE;
            }
            if (c == (KEY_CTRL | 'U')) {
                // Goes back character by character, since each may have taken a different number
                // of columns.
                while (cpos > 0) {
                    int at = lastchar(buf, cpos);
                    rubout(buf, at, cpos);
                    cpos = at;
                    buf[cpos] = 0;
                }
                term.flush();
                continue;
            }
            if (c == quotec) {
                quotef = true;
                continue;
            }
        }
        quotef = false;
        if (c & (KEY_FN | KEY_MOUSE)) {
            char name[NCMDSTR + 1];
            cmdstr(c, name);
            for (const char *p = name; *p; ++p)
                addchar(buf, cpos, nbuf, static_cast<unsigned char>(*p));
        } else if (utf8 && c >= 0xc2 && c <= 0xf4) {
            unsigned char seq[4] = {static_cast<unsigned char>(c), 0, 0, 0};
            int len = getu8key(seq);
            addseq(buf, cpos, nbuf, seq, len);
        } else {
            // ectoc turns a control key code into its byte; the mask leaves what fits in buf.
            addchar(buf, cpos, nbuf, ectoc(c) & 0xff);
            if (disinp && utf8)
                mlshowpending();
        }
        term.flush();
    }
}

// ---- completing prompts

static char cbuf[NFILEN];   // the answer of the last completing prompt

static void cshow(const char *prompt, const char *defval, int type)
{
    // A command prompt brings its own punctuation, as in ": bind-to-key ", so no colon is added
    // and no default is shown.
    if (type == CMP_COMMAND)
        mlwrite("%s%s", prompt, cbuf);
    else if (defval)
        mlwrite("%s[%s]: %s", prompt, defval, cbuf);
    else
        mlwrite("%s: %s", prompt, cbuf);
}

// Doesn't check for room: callers must make sure that cpos is below their limit, which leaves a
// byte of cbuf for the terminator.
static void cappend(int &cpos, int c)
{
    cbuf[cpos++] = static_cast<char>(c);
    cbuf[cpos] = 0;
    char one[2] = {static_cast<char>(c), 0};
    outstring(one);
}

// Needs cpos above 0. Removes one character from both cbuf and the screen, with its marks in UTF-8
// mode.
static void cerase(int &cpos)
{
    int at = lastchar(cbuf, cpos);
    if (cpos - at > 1 || (utf8 && static_cast<unsigned char>(cbuf[at]) >= 0x80)) {
        if (disinp)
            mlrubout(mlwidth(reinterpret_cast<const unsigned char *>(cbuf) + at, cpos - at), cpos - at);
        cpos = at;
        cbuf[cpos] = 0;
        return;
    }
    cbuf[--cpos] = 0;
    outstring("\b \b");
}

// Buffer and command names in the order of their source.
template <class F> static void each_name(int type, F f)
{
    // The callback can't stop the walk, so callers that have finished early must ignore the
    // remaining names themselves.
    if (type == CMP_BUFFER) {
        for (Buffer *bp = bheadp; bp; bp = bp->next)
            f(bp->name);
    } else {
        for (const CommandName *np = names; np->function; ++np)
            f(np->name);
    }
}

// Extends the typed name while every candidate agrees on the next byte.
// TRUE when the name became whole.
static bool comp_name(int type, int &cpos, int limit)
{
    // With nothing typed there is no prefix to extend; the caller then lists every name.
    if (cpos == 0)
        return false;
    int added = 0;
    while (cpos < limit) {
        // The byte that all matching names have at cpos, or -1 while none has matched. A name's
        // terminator takes part as 0. With "ab" typed and the names "abcd" and "abce", "c" is
        // added in the first round, and "d" against "e" stops the second.
        int next = -1;
        bool conflict = false;
        each_name(type, [&](const char *name) {
            if (conflict || std::strncmp(name, cbuf, static_cast<std::size_t>(cpos)) != 0)
                return;
            int c = static_cast<unsigned char>(name[cpos]);
            if (next < 0)
                next = c;
            else if (c != next)
                conflict = true;
        });
        if (conflict)
            return false;
        if (next < 0) {
            if (added == 0)
                term.beep();
            return false;
        }
        // The matching names all end here, so the typed text is a complete name. If a longer name
        // also matched, the 0 would have conflicted with its next byte.
        if (next == 0)
            return true;
        cappend(cpos, next);
        ++added;
    }
    return false;
}

// Adds what all matching file names share beyond the typed text. With "ma" typed and "main.cpp"
// and "main.h" found, the common length falls from 8 to 5 and "in." is added. True when the answer
// is a single file and needs no more typing.
static bool comp_file(int &cpos, int limit)
{
    if (cpos == 0)
        return false;
    char common[NFILEN];
    int ncommon = 0, matches = 0;
    bool differ = false;
    for (char *name = getffile(cbuf); name; name = getnfile()) {
        // Checked again here, so that a name without the typed prefix can't shorten the common
        // part.
        if (std::strncmp(name, cbuf, static_cast<std::size_t>(cpos)) != 0)
            continue;
        if (matches++ == 0) {
            bytecopy(common, name, NFILEN - 1);
            ncommon = static_cast<int>(std::strlen(common));
            continue;
        }
        if (differ)
            continue;
        // A difference right after the typed text means that nothing can be added, so later names
        // need no comparing.
        if (name[cpos] != common[cpos]) {
            differ = true;
            continue;
        }
        int i = cpos;
        while (i < ncommon && name[i] == common[i])
            ++i;
        ncommon = i;
    }
    if (matches == 0) {
        term.beep();
        return false;
    }
    if (differ)
        return false;
    for (int i = cpos; i < ncommon && cpos < limit; ++i)
        cappend(cpos, static_cast<unsigned char>(common[i]));
    // A single match ending in "/" is a directory: the prompt stays open so that a name inside it
    // can follow.
    return matches == 1 && cpos > 0 && cbuf[cpos - 1] != '/';
}

static void comp_list(const char *prompt, const char *defval, int type, int cpos)
{
    // The same buffer serves each completion, so it must be emptied of the previous list.
    Buffer *bp = bfind("[Completion list]", TRUE, BF_INVISIBLE);
    if (bp == nullptr || bclear(bp) != TRUE) {
        abort_command(FALSE, 0);
        return;
    }
    int status = TRUE;
    if (type == CMP_FILENAME) {
        for (char *name = getffile(cbuf); name && status == TRUE; name = getnfile())
            if (std::strncmp(name, cbuf, static_cast<std::size_t>(cpos)) == 0)
                status = addline(bp, name);
    } else {
        each_name(type, [&](const char *name) {
            // After a failed addline the remaining names are passed over.
            if (status == TRUE && std::strncmp(name, cbuf, static_cast<std::size_t>(cpos)) == 0)
                status = addline(bp, name);
        });
    }
    wpopup(bp);
    update(TRUE);
    // The prompt and the typed text are written again, so that typing goes on below the list.
    cshow(prompt, defval, type);
}

// Replaces a typed "~user" or "$NAME" by the directory it stands for when
// "/" is typed after it. FALSE when the text is to be taken literally.
static bool comp_expand(int &cpos, int limit)
{
    // Only text before the first "/" is replaced; once a slash is there, a later one is plain
    // text.
    if (cpos == 0 || std::strchr(cbuf, '/') != nullptr)
        return false;
    char repl[NFILEN] = "";
    if (cbuf[0] == '~') {
        const char *home = std::getenv("HOME");
        const char *user = cbuf + 1;
        // For "~" alone no user is looked up and HOME is used.
        const passwd *pw = *user ? getpwnam(user) : nullptr;
        if (pw && pw->pw_dir) {
            bytecopy(repl, pw->pw_dir, NFILEN - 1);
        } else if (home) {
            bytecopy(repl, home, NFILEN - 1);
            // An unknown user is taken to live beside HOME: with HOME "/home/a" and "~b" typed,
            // the last part is cut to leave "/home/" and "b" is added. If HOME has no slash, the
            // user name stands alone.
            if (*user) {
                char *slash = std::strrchr(repl, '/');
                if (slash)
                    slash[1] = 0;
                else
                    repl[0] = 0;
                std::size_t len = std::strlen(repl);
                bytecopy(repl + len, user, NFILEN - 1 - len);
            }
        } else {
            return false;
        }
    } else if (cbuf[0] == '$' && cpos > 1) {
        const char *val = std::getenv(cbuf + 1);
        if (val)
            bytecopy(repl, val, NFILEN - 1);
    } else {
        return false;
    }
    // Erased and retyped through cerase and cappend, so that the message line keeps up with cbuf.
    while (cpos > 0)
        cerase(cpos);
    for (const char *p = repl; *p && cpos < limit; ++p)
        cappend(cpos, static_cast<unsigned char>(*p));
    // The slash the user typed is added here, unless the directory already ends in one.
    if ((cpos == 0 || cbuf[cpos - 1] != '/') && cpos < limit)
        cappend(cpos, '/');
    return true;
}

// Returns a pointer to cbuf, so a caller must use or copy the answer before the next completing
// prompt. Null means that the prompt was aborted or the command line gave no argument; an empty
// answer without a default is an empty string, not null.
char *complete(const char *prompt, const char *defval, int type, int maxlen)
{
    // The limit counts bytes without the terminator. The smaller of the kind's own size and maxlen
    // - 1 applies, so a command name stops at NBUFN - 1 even when maxlen is larger.
    int limit = type == CMP_FILENAME ? NFILEN - 1 : NBUFN - 1;
    if (maxlen - 1 < limit)
        limit = maxlen - 1;
    if (limit < 0)
        limit = 0;
    if (clexec) {
        if (nextarg(prompt, cbuf, limit + 1, ctoec('\r')) == TRUE)
            return cbuf;
        return nullptr;
    }
    int cpos = 0;
    cbuf[0] = 0;
    cshow(prompt, defval, type);
    for (;;) {
        int c = get_key();
        if (c == KEY_PASTE) {
            // Blanks and control bytes of a paste are left out, since a typed blank asks for
            // completion and isn't entered either.
            for (std::int32_t i = 0; i < pastelen && pastetext[i] != '\r' && cpos < limit; ++i)
                if (static_cast<unsigned char>(pastetext[i]) > ' ' && pastetext[i] != 0x7f)
                    cappend(cpos, static_cast<unsigned char>(pastetext[i]));
            term.flush();
            continue;
        }
        if (c & (KEY_FN | KEY_MOUSE))
            continue;
        int ch = ectoc(c);
        if (ch == '\r' || ch == '\n') {
            // The default counts only when nothing is typed; text that was typed and then erased
            // also leads here.
            if (cpos == 0 && defval) {
                bytecopy(cbuf, defval, static_cast<std::size_t>(limit));
                return cbuf;
            }
            cbuf[cpos] = 0;
            return cbuf;
        }
        if (c == abortc) {
            abort_command(FALSE, 0);
            term.flush();
            return nullptr;
        }
        if (ch == 0x08 || ch == 0x7f) {
            if (cpos > 0)
                cerase(cpos);
        } else if (ch == 0x15) {
            while (cpos > 0)
                cerase(cpos);
        } else if (ch == ' ' || ch == '\t' || c == sterm) {
            // A name that became whole is returned at once, without waiting for Enter. Otherwise
            // the candidates are listed, even if some bytes could be added.
            bool whole = type == CMP_FILENAME ? comp_file(cpos, limit) : comp_name(type, cpos, limit);
            term.flush();
            if (whole)
                return cbuf;
            comp_list(prompt, defval, type, cpos);
        } else if (type == CMP_FILENAME && ch == '/' && comp_expand(cpos, limit)) {
            // expanded in place
        } else if (ch == '?') {
            comp_list(prompt, defval, type, cpos);
        } else if (ch > ' ' && cpos < limit) {
            cappend(cpos, ch);
        }
        term.flush();
    }
}

CommandFn getname(const char *prompt)
{
    char *sp = complete(prompt, nullptr, CMP_COMMAND, NSTRING);
    if (sp == nullptr)
        return nullptr;
    return fncmatch(sp);
}

CommandFn readcommand(const char *prompt, bool quiet_error)
{
    CommandFn fn;
    if (clexec) {
        char name[NSTRING];
        if (macarg(name, NSTRING) != TRUE)
            return nullptr;
        // The error value as an argument yields null without a message when the caller asked for
        // quiet.
        if (quiet_error && std::strcmp(name, errorm) == 0)
            return nullptr;
        fn = fncmatch(name);
    } else {
        fn = getname(prompt);
    }
    if (fn == nullptr)
        mlwrite("[No such function]");
    return fn;
}

Buffer *getcbuf(const char *prompt, const char *defval, int createflag)
{
    char *sp = complete(prompt, defval, CMP_BUFFER, NBUFN);
    // An empty answer is treated like an abort, so no buffer with an empty name is looked up or
    // created.
    if (sp == nullptr || *sp == 0)
        return nullptr;
    return bfind(sp, createflag, 0);
}

char *gtfilename(const char *prompt)
{
    // Without a current buffer, or when it has no file, the prompt shows no default.
    const char *dflt = curbp && curbp->file_name[0] ? curbp->file_name : nullptr;
    return complete(prompt, dflt, CMP_FILENAME, NFILEN);
}

// ---- search-style prompt

int mlprompt(const char *prompt, const char *dflt, int eolchar)
{
    // With discmd off nothing is written, and 0 is returned as the column.
    if (!discmd)
        return 0;
    mlwrite("%s", prompt);
    int col = ttcol;
    if (dflt && *dflt) {
        ostring("[");
        col = echostring(dflt, ttcol, 64);
        ostring("]");
    }
    char name[NCMDSTR + 1];
    const char *tname;
    // The key that ends the input is named in the prompt; Enter and Escape get short names in
    // place of their key names.
    if (eolchar == ctoec('\r'))
        tname = "NL";
    else if (eolchar == ctoec(0x1b))
        tname = "META";
    else
        tname = cmdstr(eolchar, name);
    ostring("<");
    ostring(tname);
    ostring(">: ");
    // Taken again after the key name and ">: " were written: this is the column where the echo of
    // the reply starts.
    col = ttcol;
    movecursor(term.rows, col);
    term.flush();
    return col;
}
