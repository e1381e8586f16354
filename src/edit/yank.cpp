// The kill-ring commands: yank, cycle the ring, replace a yank by the
// slot before it, and clear the ring.
#include "text/text.h"

#include "command/commands.h"
#include "command/keyboard.h"
#include "command/main.h"
#include "display/display.h"
#include "edit/edit.h"

static void yank_once()
{
    int k = kill_index;
    for (KillChunk *kp = kbufh[k]; kp; kp = kp->next) {
        int from = kp == kbufh[k] ? kskip[k] : 0;
        int to = kp == kbufp[k] ? kused[k] : KBLOCK;
        if (kp == kbufh[k] && kp == kbufp[k] && kskip[k] == 0)
            to = kused[k];
        for (int i = from; i < to; ++i) {
            int c = static_cast<unsigned char>(kp->text[i]);
            if (c == '\r')
                lnewline();
            else
                linsert(1, c);
            ++last_size;
        }
    }
}

int yank(int, int n)
{
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    if (n < 0)
        return FALSE;
    if (kbufh[kill_index] == nullptr) {
        last_size = 0;
        return TRUE;
    }
    Line *before = curwp->point_line->prev;
    std::int32_t off = curwp->point_offset;
    while (n-- > 0) {
        if (interrupted())
            return stopped();
        last_size = 0;
        yank_once();
    }
    if (yankflag) {
        curwp->point_line = before->next;
        curwp->point_offset = off <= before->next->length ? off : before->next->length;
        curwp->flags |= WF_MOVE;
    }
    thisflag |= CF_YANK;
    return TRUE;
}

int cycle_ring(int f, int n)
{
    if (!f)
        return TRUE;
    if (n < 0)
        return FALSE;
    // After the first step the walk repeats with a period of the number of
    // slots holding text, so a huge count takes no longer than a small one.
    int full = 0;
    for (int i = 0; i < 16; ++i)
        if (kbufh[i] != nullptr)
            ++full;
    if (full == 0)
        return TRUE;
    if (n > full)
        n = (n - 1) % full + 1;
    while (n-- > 0) {
        int start = kill_index;
        do
            kill_index = (kill_index + 15) & 15;
        while (kill_index != start && kbufh[kill_index] == nullptr);
    }
    return TRUE;
}

int yank_pop(int f, int n)
{
    bool after_yank = (lastflag & CF_YANK) != 0;
    int status = after_yank && !f ? cycle_ring(TRUE, 1) : cycle_ring(f, n);
    if (status != TRUE)
        return status;
    if (after_yank && last_size > 0) {
        // With $yankflag the yanked text follows point, else it precedes it.
        status = ldelete(yankflag ? last_size : -static_cast<long>(last_size), FALSE);
        if (status != TRUE)
            return status;
    }
    return yank(FALSE, 1);
}

int delete_kill_ring(int, int)
{
    for (int i = 0; i < 16; ++i)
        next_kill();
    mlwrite("[Kill ring cleared]");
    return TRUE;
}
