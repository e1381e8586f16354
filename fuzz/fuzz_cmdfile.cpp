// A command file from arbitrary bytes, executed in restricted mode against
// a scratch buffer; every loop, count and line stops after a fixed number
// of steps. Afterwards every ring and window must still be sound.
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    if (size > 8192)
        return 0;
    fuzz_editor();
    restflag = TRUE;
    startdone = TRUE;
    Buffer *scratch = bfind("scratch", TRUE, 0);
    Buffer *cmd = bfind("fuzz.cmd", TRUE, 0);
    if (scratch == nullptr || cmd == nullptr)
        return 0;
    swbuffer(scratch);
    addline(scratch, "The quick brown fox");
    addline(scratch, "\tjumps over the lazy dog.");
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size; ++i)
        if (i == size || data[i] == '\n') {
            addline_n(cmd, reinterpret_cast<const char *>(data + start), static_cast<std::int32_t>(i - start));
            start = i + 1;
        }
    abort_after = 20000;
    abort_reset();
    dobuf(cmd);
    abort_after = -1;
    fuzz_check();
    restflag = FALSE;
    startdone = FALSE;
    return 0;
}
