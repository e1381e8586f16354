// UTF-8 decoding and widths on arbitrary bytes: steps stay inside the
// text and agree both ways, decoded characters encode back to their bytes.
#include "text/utf8.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    if (size > 4096)
        return 0;
    auto len = static_cast<std::int32_t>(size);
    // Each pass moves on by at least one byte, which the check on n enforces, so the loop ends.
    for (std::int32_t off = 0; off < len;) {
        std::int32_t cp = 0;
        int n = u8decode(data + off, len - off, &cp);
        if (n < 1 || n > 4 || n > len - off)
            std::abort();
        int w = u8width(cp);
        if (w < -1 || w > 2)
            std::abort();
        // Encoding back also catches overlong forms: C0 AF accepted as "/" would encode to one
        // byte, not two.
        if (cp != U8_BAD) {
            unsigned char enc[4];
            if (u8encode(cp, enc) != n || std::memcmp(enc, data + off, static_cast<std::size_t>(n)) != 0)
                std::abort();
        } else if (n != 1) {
            // A bad sequence may consume only its first byte, so that decoding resumes at the very
            // next one.
            std::abort();
        }
        off += n;
    }
    for (bool mode : {false, true}) {
        utf8 = mode;
        std::int32_t off = 0, steps = 0;
        while (off < len) {
            std::int32_t next = u8next(data, len, off);
            if (next <= off || next > len)
                std::abort();
            if (u8prev(data, len, next) != off)
                std::abort();
            // Every byte of a character must lead back to its start: for one covering offsets 4 to
            // 6, all three give 4.
            for (std::int32_t i = off; i < next; ++i)
                if (u8start(data, len, i) != off)
                    std::abort();
            off = next;
            ++steps;
        }
        if (steps > len)
            std::abort();
    }
    // The loop leaves the global set, and later inputs would otherwise begin in the other mode.
    utf8 = false;
    return 0;
}
