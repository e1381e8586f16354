// The undo list shown as a buffer: "[Undos]" with one line a record, the
// redo records after a separating line.
#include "text/text.h"

#include "command/bind.h"
#include "command/keyboard.h"
#include "command/commands.h"
#include "display/display.h"

#include <string>

// Appends s padded with blanks to at least width characters.
static void padto(std::string &out, const std::string &s, std::size_t width)
{
    out += s;
    if (s.size() < width)
        out.append(width - s.size(), ' ');
}

// Adds one record's line to the list, numbered counter.
static int listrec(const UndoRecord *rp, long counter)
{
    static const char *const kinds[] = {"", "CMND  ", "DELC  ", "INSC  ", "DSTR  ",
                                        "ISTR  ", "REPC  ", "CPOS  "};
    char num[16];
    std::string line;
    line += flong_asc(num, 7, counter);
    line += ' ';
    line += flong_asc(num, 7, rp->line);
    line += '/';
    padto(line, std::to_string(rp->offset), 6);
    line += ' ';
    padto(line, std::to_string(rp->count), 3);
    line += ' ';
    line += rp->type >= 1 && rp->type <= 7 ? kinds[rp->type] : "?     ";
    if (rp->type == UNDO_DELC || rp->type == UNDO_INSC || rp->type == UNDO_REPC) {
        char key[NCMDSTR];
        line += cmdstr(ctoec(rp->data[0]), key);
    } else if (rp->type == UNDO_DSTR) {
        std::size_t len = static_cast<std::size_t>(rp->count);
        line += '"';
        line.append(reinterpret_cast<const char *>(rp->data), len < 19 ? len : 19);
        if (len >= 19)
            line += '+';
        line += '"';
    }
    return addline_n(ulistp, line.data(), static_cast<std::int32_t>(line.size()));
}

int list_undos(int, int)
{
    Buffer *bp = curwp->buffer;
    // The list buffer may have been killed: make it again.
    if (ulistp == nullptr && (ulistp = bfind("[Undos]", TRUE, BF_INVISIBLE)) == nullptr)
        return FALSE;
    ulistp->flags &= static_cast<unsigned char>(~BF_CHANGED);
    if (bclear(ulistp) != TRUE)
        return FALSE;
    ulistp->file_name[0] = 0;
    if (addline(ulistp, "           Line/Pos  REP   Type  Data") != TRUE ||
        addline(ulistp, "           --------  ---   ----  ----") != TRUE)
        return FALSE;
    long counter = bp->undo_count;
    for (UndoRecord *rp = bp->undo_head; rp; rp = rp->next, --counter)
        if (listrec(rp, counter) != TRUE)
            return FALSE;
    // What redo would re-apply, the next first; step marks are not shown.
    if (bp->redo_head) {
        if (addline(ulistp, "           --------  ---   Redo  ----") != TRUE)
            return FALSE;
        counter = 0;
        for (UndoRecord *rp = bp->redo_head; rp; rp = rp->next)
            counter += rp->type != UNDO_STEP;
        for (UndoRecord *rp = bp->redo_head; rp; rp = rp->next)
            if (rp->type != UNDO_STEP && listrec(rp, counter--) != TRUE)
                return FALSE;
    }
    return wpopup(ulistp);
}
