// Signals the editor catches. The handlers only note that a signal came;
// the key wait (through `term_sighook`) and the edit loop act on the notes.
#pragma once

#include <csignal>

inline volatile std::sig_atomic_t sigwinch_seen = 0;  // the terminal changed size
inline volatile std::sig_atomic_t sigtstp_seen = 0;   // stop asked from outside
inline volatile std::sig_atomic_t sigcont_seen = 0;   // continued after a stop
inline volatile std::sig_atomic_t sigexit_seen = 0;   // SIGHUP, SIGTERM or SIGQUIT: its number

// Catch `signo` with the noting handler (no SA_RESTART, so a blocked read
// returns EINTR and the key wait gets to act).
int sigcatch(int signo);
// Put the system's default action back for `signo`.
int sigdefault(int signo);
// True when any note is waiting to be acted on.
bool sigpending();
// Sleeps until a caught signal is noted (at once when one already is).
void sigsleep();

// Set by the editor, called by the key wait: `term_sighook` when a note is
// pending, `term_idlehook` after the keyboard has been idle for
// `term_idle_ms` milliseconds (0: never). Either may be null.
inline void (*term_sighook)() = nullptr;
inline void (*term_idlehook)() = nullptr;
inline int term_idle_ms = 0;
