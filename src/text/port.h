// What the text store asks of the layers above it, in one place. The text
// store reads and writes only its own records and globals; for anything a
// user must see or answer it calls through `textport`, which the editor
// fills in at start-up (`textport_install` in the command layer). A program
// that links the text store alone may leave every slot null: messages are
// then dropped, questions are answered "yes", VIEW refusals still return
// FALSE.
//
// Positions the text store keeps valid: the point, marks and top line of
// every window on every screen (reached through `for_each_window` over the
// screen records of records.h) and the saved point and marks of buffers
// that no window shows. Windows register simply by being linked into a
// screen's window list; the line primitives visit them on every change
// that moves text, and set the `WF_` hints of the windows that show the
// changed buffer for redisplay to consume.
#pragma once

struct Buffer;

struct TextPort {
    // Shows msg on the message line; "%%" in it stands for one "%".
    void (*report)(const char *msg);
    // As report, for a failure that also ends keyboard macros and command
    // files (the out-of-memory reports of the allocating primitives).
    void (*report_abort)(const char *msg);
    // The refusal of a change in a VIEW buffer: bell and message. The text
    // store returns FALSE after it whatever is installed.
    void (*refuse_view)();
    // A yes/no question ("Discard changes"): TRUE, FALSE or ABORT.
    int (*confirm)(const char *prompt);
    // bp is about to be freed: everything above that refers to it lets go
    // (key bindings and hooks that run it as a procedure).
    void (*buffer_gone)(Buffer *bp);
};
// Called when a buffer's changes are thrown away or the buffer is destroyed
// (set by the recovery files' keeper); may be null.
inline void (*bdiscard)(Buffer *bp) = nullptr;

inline TextPort textport = {nullptr, nullptr, nullptr, nullptr, nullptr};

// The calls the text store makes, with the defaults of an empty slot.
inline void treport(const char *msg)
{
    if (textport.report)
        textport.report(msg);
}
inline void treport_abort(const char *msg)
{
    if (textport.report_abort)
        textport.report_abort(msg);
    else
        treport(msg);
}
inline int trefuse()
{
    if (textport.refuse_view)
        textport.refuse_view();
    return 0;   // FALSE
}
inline int tconfirm(const char *prompt) { return textport.confirm ? textport.confirm(prompt) : 1; }
