// Arbitrary terminal bytes through the key-sequence recogniser with the
// usual function-key strings and mouse reporting on, and straight through
// the mouse-report parser.
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    if (size > 4096)
        return 0;
    MouseEvent ev{};
    // Tries every prefix of the input from one byte up, as a report arriving byte by byte would
    // look, and stops at the first length the parser gives a nonzero answer for.
    for (std::size_t n = 1; n <= size && n <= SGR_MAXLEN; ++n)
        if (sgr_parse(data, static_cast<int>(n), &ev) != 0)
            break;

    fuzz_editor();
    static const struct { const char *seq; const char *key; } fkeys[] = {
        {"\x1b[A", "FNP"}, {"\x1b[B", "FNN"}, {"\x1b[C", "FNF"}, {"\x1b[D", "FNB"},
        {"\x1bOP", "FN1"}, {"\x1bOQ", "FN2"}, {"\x1b[5~", "FNZ"}, {"\x1b[6~", "FNV"},
        {"\x1b[1;5A", "FN^P"}, {"\x1b[3~", "FND"}, {"\x1b[200~", "FN("}, {"\x1b[201~", "FN)"},
    };
    for (const auto &f : fkeys) {
        // The name goes through a writable copy because stock() may modify its argument.
        char name[NSTRING];
        bytecopy(name, f.key, NSTRING - 1);
        addkey(f.seq, stock(name));
    }
    keyseq_ansi(size > 0 && (data[0] & 2));
    mouseactive = 1;
    cmdbusy = size > 0 && (data[0] & 1);
    fuzzterm::in = data;
    fuzzterm::inlen = size;
    fuzzterm::inpos = 0;
    for (int guard = 0; guard < 20000 && (fuzzterm::inpos < size || !qempty()); ++guard)
        ttgetc();
    // The loop above can also end on its guard with keys still queued, and these must not leak
    // into the next input.
    while (!qempty())
        qpop();
    fuzz_check();
    mouseactive = 0;
    cmdbusy = FALSE;
    // The input bytes belong to the caller and are valid only during this call.
    fuzzterm::in = nullptr;
    fuzzterm::inlen = fuzzterm::inpos = 0;
    return 0;
}
