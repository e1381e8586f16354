// Line numbers of a buffer's lines, counted from a remembered line.
#include "text/text.h"

// Line numbers count from a remembered (line, number) pair of the buffer
// as well as from the first line, whichever reaches the line sooner, so
// that undo records and the mode line cost the distance moved, not the
// size of the buffer. The line primitives keep the pair right or drop it.
void lnum_forget(Buffer *bp)
{
    bp->lnum_line = nullptr;
    bp->lnum = 0;
}

static void lnum_keep(Buffer *bp, Line *lp, long n)
{
    bp->lnum_line = lp;
    bp->lnum = static_cast<std::int32_t>(n);
}

long getlinenum(Buffer *bp, Line *sline)
{
    Line *hp = bp->header;
    Line *start = hp->next;
    Line *cl = bp->lnum_line ? bp->lnum_line : start;
    long cn = bp->lnum_line ? bp->lnum : 1;
    // Three walks in step: forward and backward from the remembered line,
    // forward from the first line up to the remembered one.
    Line *fw = cl, *bw = cl, *st = start;
    long fn = cn, bn = cn, sn = 1;
    bool fdone = false, bdone = cl == start, sdone = cl == start;
    for (;;) {
        if (!fdone) {
            if (fw == sline) {
                lnum_keep(bp, sline, fn);
                return fn;
            }
            if (fw == hp) {
                fdone = true;   // fn is the header's number
            } else {
                fw = fw->next;
                ++fn;
            }
        }
        if (!bdone) {
            bw = bw->prev;
            --bn;
            if (bw == hp)
                bdone = true;
            else if (bw == sline) {
                lnum_keep(bp, sline, bn);
                return bn;
            }
        }
        if (!sdone) {
            if (st == cl || st == hp)
                sdone = true;
            else if (st == sline) {
                lnum_keep(bp, sline, sn);
                return sn;
            } else {
                st = st->next;
                ++sn;
            }
        }
        if (fdone && bdone && sdone) {
            // Not a line of the ring: it counts as the end, the header.
            lnum_keep(bp, hp, fn);
            return fn;
        }
    }
}

Line *getlineat(Buffer *bp, long n)
{
    Line *hp = bp->header;
    Line *lp = hp->next;
    long at = 1;
    // From the remembered line when that is nearer than the first line.
    if (bp->lnum_line && n > 1) {
        long d = n - bp->lnum;
        if ((d >= 0 ? d : -d) < n - 1) {
            lp = bp->lnum_line;
            at = bp->lnum;
        }
    }
    while (at > n && lp->prev != hp) {
        lp = lp->prev;
        --at;
    }
    while (at < n && lp != hp) {
        lp = lp->next;
        ++at;
    }
    if (lp != hp)
        lnum_keep(bp, lp, at);
    return lp;
}
