// The binding commands: describe a key, bind and unbind keys to commands
// and procedures, and list the bindings.
#include "command/bind.h"
#include "command/commands.h"
#include "command/input.h"
#include "command/keyboard.h"
#include "command/main.h"
#include "display/display.h"
#include "language/language.h"
#include "text/text.h"

#include <cstdio>
#include <cstring>

namespace {

// Echoes through ostring, so nothing is shown while discmd is off. The array has one byte more
// than NCMDSTR for the terminator.
void showkey(int code)
{
    char kbuf[NCMDSTR + 1];
    ostring(cmdstr(code, kbuf));
}

// Adds one listing line: head padded to column 25, then the key.
int keyline(Buffer *bp, const char *head, int code)
{
    char line[NBUFN + 40];
    int len = std::snprintf(line, sizeof line, "%s", head);
    // snprintf returns the length head would have needed, so a head that was cut is brought back
    // to the last index of line before len is used as a position.
    if (len >= static_cast<int>(sizeof line))
        len = static_cast<int>(sizeof line) - 1;
    // A negative code means there is no key: the head then stands alone, without padding.
    if (code >= 0) {
        while (len < 25)
            line[len++] = ' ';
        char kbuf[NCMDSTR + 1];
        bytecopy(line + len, cmdstr(code, kbuf), sizeof line - 1 - static_cast<std::size_t>(len));
    } else {
        line[len] = 0;
    }
    return addline(bp, line);
}

// A null filter lists everything; otherwise a name is kept when the filter occurs anywhere in it,
// with case significant. Commands come first, then the buffers whose names begin with "[". A line
// that can't be added ends the work with FALSE before the list is shown.
int buildlist(const char *filter)
{
    Buffer *bp = openlist("Binding list");
    if (bp == nullptr)
        return FALSE;
    auto wanted = [filter](const char *name) { return filter == nullptr || std::strstr(name, filter) != nullptr; };
    for (const CommandName *np = names; np->function; ++np) {
        if (!wanted(np->name))
            continue;
        const char *head = np->name;
        bool any = false;
        // The whole table is walked for each command, since several keys may run the same one. A
        // command with two keys gives two lines, the first with its name and the second with an
        // empty head, so that the keys stay in one column.
        for (KeyBinding *kp = keytab; kp->kind != BIND_NONE; ++kp)
            if (kp->kind == BIND_COMMAND && kp->fn == np->function) {
                if (keyline(bp, head, kp->code) != TRUE)
                    return FALSE;
                head = "";
                any = true;
            }
        // A command without a key is still listed, by its name alone.
        if (!any && keyline(bp, np->name, -1) != TRUE)
            return FALSE;
    }
    bool first = true;
    for (Buffer *pb = bheadp; pb; pb = pb->next) {
        if (pb->name[0] != '[' || !wanted(pb->name))
            continue;
        const char *head = pb->name;
        bool any = false;
        for (KeyBinding *kp = keytab; kp->kind != BIND_NONE; ++kp)
            if (kp->kind == BIND_PROCEDURE && kp->buf == pb) {
                if (keyline(bp, head, kp->code) != TRUE)
                    return FALSE;
                head = "";
                any = true;
            }
        if (first) {
            first = false;
            if (addline(bp, "") != TRUE)
                return FALSE;
        }
        if (!any && keyline(bp, pb->name, -1) != TRUE)
            return FALSE;
    }
    showlist(bp);
    mlerase();
    return TRUE;
}

} // namespace

int describe_key(int, int)
{
    // From a command line too: the key's form follows a fresh message.
    mlwrite(": describe-key ");
    int c = getckey(FALSE);
    char kbuf[NCMDSTR + 1];
    ostring(cmdstr(c, kbuf));
    ostring(" ");
    // The name is looked up from the binding and not from the key; a null name is reported as
    // unbound.
    const char *name = getfname(getbind(c));
    ostring(name ? name : "Not Bound");
    return TRUE;
}

// Reads the command first and the key second, because the command decides how getckey is called.
// Some commands also have their key kept in a variable that the prompts compare with directly, so
// the table and those variables are changed together here.
int bind_to_key(int, int)
{
    CommandFn fn = readcommand(": bind-to-key ", false);
    if (fn == nullptr)
        return FALSE;
    // While a command line runs there is nobody to prompt, so neither the separating space nor the
    // key is echoed.
    if (!clexec) {
        ostring(" ");
        tflush();
    }
    bool raw = fn == meta_prefix || fn == ctlx_prefix || fn == universal_argument || fn == abort_command;
    int c = getckey(raw);
    if (!clexec)
        showkey(c);
    // These three have one key each, held in reptc, abortc or quotec. Their old bindings are
    // removed before the new one is added, so the table doesn't keep a key that the variable no
    // longer names.
    if (fn == universal_argument || fn == abort_command || fn == quote_character) {
        KeyBinding *kp = keytab;
        while (kp->kind != BIND_NONE) {
            if (kp->kind == BIND_COMMAND && kp->fn == fn)
                unbindchar(kp->code);   // the last binding moved here: look again
            else
                ++kp;
        }
        if (fn == universal_argument)
            reptc = c;
        else if (fn == abort_command)
            abortc = c;
        else
            quotec = c;
    }
    if (addbind(c, BIND_COMMAND, fn, nullptr) != TRUE)
        return FALSE;
    // The prefix key also ends an incremental search (isterm) and asks for completion at a prompt
    // (sterm). Both follow the new key, but not when addbind failed above.
    if (fn == meta_prefix)
        sterm = isterm = c;
    return TRUE;
}

int macro_to_key(int, int)
{
    char name[NSTRING];
    // The limit comes from NBUFN and not from the size of name, because the name is turned into a
    // buffer name of NBUFN bytes below.
    int status = nextarg(": macro-to-key ", name, NBUFN - 1, ctoec('\r'));
    if (status != TRUE)
        return status;
    char bname[NBUFN];
    procname(bname, name);
    // Looked up without creating, so a mistyped name is reported instead of being bound to a new
    // empty buffer.
    Buffer *bp = bfind(bname, FALSE, 0);
    if (bp == nullptr) {
        mlwrite("Macro not defined");
        return FALSE;
    }
    char out[NBUFN + 32];
    std::snprintf(out, sizeof out, ": macro-to-key %s ", name);
    // Passed through "%s" so that a percent sign in the macro's name is printed as it is.
    mlwrite("%s", out);
    int c = getckey(FALSE);
    showkey(c);
    // The binding holds the buffer itself and no command function.
    return addbind(c, BIND_PROCEDURE, nullptr, bp);
}

int unbind_key(int, int)
{
    mlwrite(": unbind-key ");
    int c = getckey(FALSE);
    showkey(c);
    if (unbindchar(c) != TRUE) {
        mlwrite("[Key not bound]");
        return FALSE;
    }
    return TRUE;
}

int describe_bindings(int, int) { return buildlist(nullptr); }

// The text is matched against procedure buffers with their leading "[" included, so "[" alone
// selects every procedure and any command with that character in its name.
int apropos(int, int)
{
    char text[NSTRING];
    int status = nextarg("Apropos string: ", text, NSTRING, ctoec('\r'));
    if (status != TRUE)
        return status;
    return buildlist(text);
}
