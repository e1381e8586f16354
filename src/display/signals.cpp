// The noting signal handler and its installation.
#include "display/signals.h"

#include <initializer_list>

static void noted(int signo)
{
    switch (signo) {
    case SIGWINCH: sigwinch_seen = 1; break;
    case SIGTSTP:  sigtstp_seen = 1; break;
    case SIGCONT:  sigcont_seen = 1; break;
    default:       sigexit_seen = signo; break;
    }
}

int sigcatch(int signo)
{
    struct sigaction sa {};
    sa.sa_handler = noted;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    return sigaction(signo, &sa, nullptr);
}

int sigdefault(int signo)
{
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    return sigaction(signo, &sa, nullptr);
}

bool sigpending()
{
    return sigwinch_seen || sigtstp_seen || sigcont_seen || sigexit_seen;
}

void sigsleep()
{
    // The signals stay blocked from the test to the sleep, so that one
    // arriving in between still wakes it.
    sigset_t caught, old;
    sigemptyset(&caught);
    for (int signo : {SIGWINCH, SIGTSTP, SIGCONT, SIGHUP, SIGTERM, SIGQUIT})
        sigaddset(&caught, signo);
    sigprocmask(SIG_BLOCK, &caught, &old);
    if (!sigpending())
        sigsuspend(&old);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}
