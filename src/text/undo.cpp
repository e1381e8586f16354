// Undo records per buffer, and the allocators room/reroom: when memory runs
// out they discard the oldest undo records of the least recently used
// buffer and try again.
#include "text/text.h"

#include "edit/edit.h"

#include <cstdlib>
#include <cstring>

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
        if (bp == nullptr)
            return false;
        if (bp->undo_head == nullptr) {
            bp->last_access = 0;
            continue;
        }
        UndoRecord **pp = &bp->undo_head;
        while ((*pp)->next)
            pp = &(*pp)->next;
        std::free(*pp);
        *pp = nullptr;
        bp->undo_count--;
        if (alloc_budget == 0)
            alloc_budget = 1;   // the freed record makes room for one more
        return true;
    }
}

void *room(std::size_t size)
{
    for (;;) {
        void *p = budget_allows() ? std::malloc(size ? size : 1) : nullptr;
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
        void *p = budget_allows() ? std::realloc(block, size ? size : 1) : nullptr;
        if (p)
            return p;
        if (!trim_undo())
            return nullptr;
    }
}

void release(void *block) { std::free(block); }

void undo_insert(int kind, long count, const void *data)
{
    if (!undoflag || undoing)
        return;
    UndoRecord *top = curbp->undo_head;
    if (top && top->type == UNDO_CMND && kind == UNDO_CMND)
        return;
    if (top && top->type == UNDO_INSC && kind == UNDO_INSC) {
        top->count += static_cast<std::int32_t>(count);
        return;
    }
    std::size_t size = sizeof(UndoRecord);
    if (kind == UNDO_DSTR)
        size += static_cast<std::size_t>(count) + 1;
    // Undo records are the expendable memory itself: take them straight
    // from the system so that recording never trims other history.
    auto *rp = static_cast<UndoRecord *>(budget_allows() ? std::malloc(size) : nullptr);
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
}

void undo_zot(Buffer *bp)
{
    UndoRecord *rp = bp->undo_head;
    while (rp) {
        UndoRecord *np = rp->next;
        std::free(rp);
        rp = np;
    }
    bp->undo_head = nullptr;
    bp->undo_count = 0;
}

void undo_dump()
{
    for (Buffer *bp = bheadp; bp; bp = bp->next)
        undo_zot(bp);
}
