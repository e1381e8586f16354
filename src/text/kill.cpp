// The kill ring: 16 slots of chunked text. Forward kills append, backward
// kills prepend, and a non-kill command in between starts a new slot.
#include "text/text.h"

void kdelete()
{
    KillChunk *kp = kbufh[kill_index];
    while (kp) {
        KillChunk *np = kp->next;
        release(kp);
        kp = np;
    }
    kbufh[kill_index] = kbufp[kill_index] = nullptr;
    kused[kill_index] = KBLOCK;
    kskip[kill_index] = 0;
}

void next_kill()
{
    kill_index = (kill_index + 1) & 15;
    kdelete();
}

void kinit()
{
    for (int i = 0; i < 16; ++i) {
        kbufh[i] = kbufp[i] = nullptr;
        kused[i] = KBLOCK;
        kskip[i] = 0;
    }
    kill_index = 0;
}

int kinsert(int back, int c)
{
    int k = kill_index;
    if (back == 0) {
        if (kused[k] >= KBLOCK) {
            auto *nchunk = static_cast<KillChunk *>(room(sizeof(KillChunk)));
            if (nchunk == nullptr) {
                treport("%%Out of memory");
                return FALSE;
            }
            nchunk->next = nullptr;
            if (kbufh[k] == nullptr)
                kbufh[k] = nchunk;
            if (kbufp[k] != nullptr)
                kbufp[k]->next = nchunk;
            kbufp[k] = nchunk;
            kused[k] = 0;
        }
        kbufp[k]->text[kused[k]++] = static_cast<char>(c);
        return TRUE;
    }
    if (kskip[k] <= 0) {
        auto *nchunk = static_cast<KillChunk *>(room(sizeof(KillChunk)));
        if (nchunk == nullptr) {
            treport("%%Out of memory");
            return FALSE;
        }
        nchunk->next = kbufh[k];
        kbufh[k] = nchunk;
        if (kbufp[k] == nullptr) {
            kbufp[k] = nchunk;
            kused[k] = KBLOCK;
        }
        kskip[k] = KBLOCK;
    }
    kbufh[k]->text[--kskip[k]] = static_cast<char>(c);
    return TRUE;
}

// Inserts the current slot's text once at point; counts into last_size.
