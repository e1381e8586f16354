// Undo records per buffer, and the allocators room/reroom: when memory runs
// out they discard the oldest undo records of the least recently used
// buffer and try again.
#include "text/text.h"

#include "command/bind.h"
#include "command/commands.h"
#include "command/keyboard.h"
#include "command/main.h"
#include "display/display.h"
#include "edit/edit.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

// ---- the heap, counted

// Every block the editor keeps is counted, so that a runaway command (a
// huge count of open-line) meets "out of memory" while the system still
// has room to spare, instead of the system ending the process and every
// buffer with it.
static std::size_t heap_used = 0;

static std::size_t heap_cap()
{
    if (heap_limit == 0) {
        long pages = sysconf(_SC_PHYS_PAGES), psize = sysconf(_SC_PAGESIZE);
        heap_limit = pages > 0 && psize > 0 ? static_cast<std::size_t>(pages) / 2 * static_cast<std::size_t>(psize)
                                            : static_cast<std::size_t>(1) << 32;
    }
    return heap_limit;
}

static bool heap_fits(std::size_t more) { return more <= heap_cap() && heap_used <= heap_cap() - more; }

static void heap_count(void *p, bool add)
{
    std::size_t n = malloc_usable_size(p);
    if (add)
        heap_used += n;
    else
        heap_used = heap_used > n ? heap_used - n : 0;
}

static void *heap_take(std::size_t size)
{
    if (!heap_fits(size))
        return nullptr;
    void *p = std::malloc(size ? size : 1);
    if (p)
        heap_count(p, true);
    return p;
}

static void *heap_retake(void *block, std::size_t size)
{
    std::size_t old = malloc_usable_size(block);
    if (size > old && !heap_fits(size - old))
        return nullptr;
    void *p = std::realloc(block, size ? size : 1);
    if (p) {
        heap_used = heap_used > old ? heap_used - old : 0;
        heap_count(p, true);
    }
    return p;
}

static void heap_give(void *p)
{
    if (p == nullptr)
        return;
    heap_count(p, false);
    std::free(p);
}

std::size_t heap_inuse() { return heap_used; }

// The newest INSC record while insertions may still merge into it.
static UndoRecord *ins_rec = nullptr;

static bool budget_allows()
{
    if (alloc_budget < 0)
        return true;
    if (alloc_budget == 0)
        return false;
    --alloc_budget;
    return true;
}

// Drops the oldest undo record of the least recently used buffer; false
// when there is nothing left to drop.
static bool trim_undo()
{
    for (;;) {
        Buffer *bp = getoldb();
        if (bp == nullptr) {
            // A buffer never selected through a buffer switch (the first
            // buffer, or one reached by changing windows) keeps a zero
            // stamp yet may hold history; that history goes last, the
            // current buffer's after every other.
            for (Buffer *b = bheadp; b && bp == nullptr; b = b->next)
                if (b != curbp && b->undo_head)
                    bp = b;
            if (bp == nullptr && curbp && curbp->undo_head)
                bp = curbp;
            if (bp == nullptr)
                return false;
        }
        if (bp->undo_head == nullptr) {
            bp->last_access = 0;
            continue;
        }
        // The oldest record goes; a change record takes the rest of its
        // step along, since undoing half a step would leave text that
        // never was. run: the link to the newest record of the oldest
        // run of change records.
        UndoRecord **last = &bp->undo_head, **run = nullptr;
        for (UndoRecord **lp = &bp->undo_head; *lp; lp = &(*lp)->next) {
            if ((*lp)->type == UNDO_CMND)
                run = nullptr;
            else if (run == nullptr)
                run = lp;
            last = lp;
        }
        UndoRecord **cut = (*last)->type == UNDO_CMND ? last : run;
        for (UndoRecord *rp = *cut; rp;) {
            UndoRecord *np = rp->next;
            heap_give(rp);
            bp->undo_count--;
            rp = np;
        }
        *cut = nullptr;
        ins_rec = nullptr;
        if (alloc_budget == 0)
            alloc_budget = 1;   // the freed record makes room for one more
        return true;
    }
}

void *room(std::size_t size)
{
    for (;;) {
        void *p = budget_allows() ? heap_take(size) : nullptr;
        if (p)
            return p;
        if (!trim_undo())
            return nullptr;
    }
}

void *room_aligned(std::size_t size)
{
    for (;;) {
        void *p = budget_allows() ? std::aligned_alloc(size, size) : nullptr;
        if (p)
            return p;
        if (!trim_undo())
            return nullptr;
    }
}

void *reroom(void *block, std::size_t size)
{
    if (block == nullptr)
        return room(size);
    for (;;) {
        void *p = budget_allows() ? heap_retake(block, size) : nullptr;
        if (p)
            return p;
        if (!trim_undo())
            return nullptr;
    }
}

void release(void *block) { heap_give(block); }

// Where point will be after the insertion just recorded: the next
// insertion there continues the same record. The position is kept by the
// line before point's line, which stays put when point's line is
// reallocated as it grows or made new at the end of the buffer.
static Line *ins_prev = nullptr;
static std::int32_t ins_off = 0;
static bool ins_break = false;   // the insertion was a line break

static void ins_expect(long count, const void *data)
{
    int c = *static_cast<const int *>(data);
    ins_prev = curwp->point_line->prev;
    ins_break = c == '\r';
    ins_off = ins_break ? 0 : curwp->point_offset + static_cast<std::int32_t>(count);
    if (!ins_break && curwp->point_line == curbp->header)
        --ins_off;   // the count includes the new last line's end
}

static bool ins_continues()
{
    Line *lp = curwp->point_line;
    if (curwp->point_offset != ins_off)
        return false;
    return ins_break ? lp->prev->prev == ins_prev : lp->prev == ins_prev;
}

void undo_insert(int kind, long count, const void *data)
{
    if (!undoflag || undoing)
        return;
    UndoRecord *top = curbp->undo_head;
    if (top && top->type == UNDO_CMND && kind == UNDO_CMND)
        return;
    // Insertions merge only while each one continues where the previous
    // one left point; an insertion elsewhere (indent-region's TABs on the
    // next line, say) needs its own record to be undone at its place.
    if (top && top->type == UNDO_INSC && kind == UNDO_INSC && top == ins_rec &&
        ins_continues()) {
        top->count += static_cast<std::int32_t>(count);
        ins_expect(count, data);
        return;
    }
    std::size_t size = sizeof(UndoRecord);
    if (kind == UNDO_DSTR)
        size += static_cast<std::size_t>(count) + 1;
    // Undo records are the expendable memory itself: take them straight
    // from the system so that recording never trims other history.
    auto *rp = static_cast<UndoRecord *>(budget_allows() ? heap_take(size) : nullptr);
    if (rp == nullptr)
        return;
    curwp->buffer->undo_count++;
    rp->type = kind;
    rp->line = static_cast<std::int32_t>(getlinenum(curbp, curwp->point_line));
    rp->offset = curwp->point_offset;
    rp->count = static_cast<std::int32_t>(count);
    rp->data[0] = 0;
    if (kind == UNDO_DELC || kind == UNDO_INSC || kind == UNDO_REPC)
        rp->data[0] = static_cast<unsigned char>(*static_cast<const int *>(data));
    else if (kind == UNDO_DSTR) {
        std::memcpy(rp->data, data, static_cast<std::size_t>(count));
        rp->data[count] = 0;
    }
    rp->next = curbp->undo_head;
    curbp->undo_head = rp;
    ins_rec = nullptr;
    if (kind == UNDO_INSC) {
        ins_rec = rp;
        ins_expect(count, data);
    }
}

void undo_zot(Buffer *bp)
{
    UndoRecord *rp = bp->undo_head;
    while (rp) {
        UndoRecord *np = rp->next;
        heap_give(rp);
        rp = np;
    }
    bp->undo_head = nullptr;
    bp->undo_count = 0;
    ins_rec = nullptr;
}

void undo_dump()
{
    for (Buffer *bp = bheadp; bp; bp = bp->next)
        undo_zot(bp);
}

// Puts point at (line number, offset) as recorded; a line past the end is
// the end of the buffer, an offset past the line's end its end.
static void undo_goto(std::int32_t line, std::int32_t offset)
{
    Line *lp = getlineat(curbp, line);
    curwp->point_line = lp;
    curwp->point_offset = offset < 0 ? 0 : (offset > lp->length ? lp->length : offset);
    curwp->flags |= WF_MOVE;
}

int undo_op()
{
    if (!undoflag)
        return FALSE;
    Buffer *bp = curwp->buffer;
    UndoRecord *rp = bp->undo_head;
    if (rp == nullptr)
        return TRUE;
    undoing = TRUE;
    undo_goto(rp->line, rp->offset);
    int status = TRUE;
    switch (rp->type) {
    case UNDO_DELC:
        if (rp->data[0] == '\r') {
            for (std::int32_t i = 0; i < rp->count && status == TRUE; ++i)
                status = lnewline();
        } else {
            status = linsert(rp->count, rp->data[0]);
        }
        break;
    case UNDO_INSC:
    case UNDO_ISTR:
        status = ldelete(rp->count, FALSE);
        break;
    case UNDO_DSTR:
        // The bytes came from within one line: put them back literally,
        // carriage returns and NULs included.
        for (std::int32_t i = 0; i < rp->count && status == TRUE; ++i)
            status = linsert(1, rp->data[i]);
        if (status == TRUE)
            undo_goto(rp->line, rp->offset);
        break;
    case UNDO_REPC:
        status = ldelete(1, FALSE);
        if (status == TRUE)
            status = linsert(rp->count, rp->data[0]);
        if (status == TRUE)
            undo_goto(rp->line, rp->offset);
        break;
    default:
        break;
    }
    bp->undo_head = rp->next;
    heap_give(rp);
    ins_rec = nullptr;
    bp->undo_count--;
    undoing = FALSE;
    return status;
}

int undo(int f, int n)
{
    if (!f)
        n = 1;
    if (n <= 0)
        return FALSE;
    Buffer *bp = curwp->buffer;
    // The primitives would refuse, after the record was gone: the change
    // would stay while older records no longer matched the text.
    if ((bp->modes & MODE_VIEW) && bp->undo_head)
        return rdonly();
    int status = TRUE;
    while (n > 0 && bp->undo_head) {
        status = undo_op();
        while (status == TRUE && bp->undo_head && bp->undo_head->type != UNDO_CMND)
            status = undo_op();
        --n;
        if (status != TRUE)
            break;
    }
    return status;
}

int delete_undos(int, int)
{
    undo_zot(curwp->buffer);
    return TRUE;
}

// Appends s padded with blanks to at least width characters.
static void padto(std::string &out, const std::string &s, std::size_t width)
{
    out += s;
    if (s.size() < width)
        out.append(width - s.size(), ' ');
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
    static const char *const kinds[] = {"", "CMND  ", "DELC  ", "INSC  ", "DSTR  ",
                                        "ISTR  ", "REPC  ", "CPOS  "};
    long counter = bp->undo_count;
    for (UndoRecord *rp = bp->undo_head; rp; rp = rp->next, --counter) {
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
        if (addline_n(ulistp, line.data(), static_cast<std::int32_t>(line.size())) != TRUE)
            return FALSE;
    }
    return wpopup(ulistp);
}
