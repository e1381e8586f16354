// MAGIC patterns from arbitrary bytes, compiled and matched on a fixed
// text in both directions; a match must lie inside the buffer.
#include "harness.h"

static const char *const text[] = {
    "alpha beta gamma", "", "  [x] (y) {z} ^$.*+?\\", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab",
    "tab\there", "\xe9t\xe9 \xc3\xa9t\xc3\xa9", "end of text",
};

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    if (size < 1 || size > 200)
        return 0;
    fuzz_editor();
    for (const char *t : text)
        addline(curbp, t);
    curwp->point_line = curbp->header->next;
    curwp->point_offset = 0;
    int flags = data[0];
    curbp->modes |= MODE_MAGIC;
    if (flags & 1)
        curbp->modes |= MODE_EXACT;
    char pattern[NPAT];
    std::size_t n = size - 1 < sizeof pattern - 1 ? size - 1 : sizeof pattern - 1;
    std::memcpy(pattern, data + 1, n);
    pattern[n] = 0;
    hunt_init_pattern(pattern);
    int count = 1 + ((flags >> 1) & 3);
    hunt_forward(TRUE, count);
    fuzz_check();
    curwp->point_line = curbp->header;
    curwp->point_offset = 0;
    hunt_backward(TRUE, count);
    fuzz_check();
    return 0;
}
