// The UTF-8 decoder and encoder, character steps and the width of a code
// point. Widths come from the C library under the current locale.
#include "text/utf8.h"

#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>

int u8decode(const unsigned char *s, std::int32_t n, std::int32_t *cp)
{
    *cp = U8_BAD;
    if (n <= 0)
        return 1;
    unsigned c = s[0];
    if (c < 0x80) {
        *cp = static_cast<std::int32_t>(c);
        return 1;
    }
    int len;
    std::int32_t v, lo = 0x80, hi = 0xbf;   // bounds of the second byte
    if (c >= 0xc2 && c <= 0xdf) {
        len = 2;
        v = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
        len = 3;
        v = c & 0x0f;
        if (c == 0xe0)
            lo = 0xa0;          // no overlong forms
        else if (c == 0xed)
            hi = 0x9f;          // no surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
        len = 4;
        v = c & 0x07;
        if (c == 0xf0)
            lo = 0x90;
        else if (c == 0xf4)
            hi = 0x8f;          // nothing above U+10FFFF
    } else {
        return 1;
    }
    if (n < len)
        return 1;
    for (int i = 1; i < len; ++i) {
        std::int32_t b = s[i];
        if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xbf))
            return 1;
        v = (v << 6) | (b & 0x3f);
    }
    *cp = v;
    return len;
}

int u8encode(std::int32_t cp, unsigned char *out)
{
    if (cp < 0 || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    if (cp < 0x80) {
        out[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<unsigned char>(0xc0 | (cp >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3f));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<unsigned char>(0xe0 | (cp >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3f));
        out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3f));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xf0 | (cp >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3f));
    out[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3f));
    out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3f));
    return 4;
}

int u8width(std::int32_t cp)
{
    if (cp < 0x20 || (cp >= 0x7f && cp < 0xa0))
        return -1;
    if (cp < 0x7f)
        return 1;
    return ::wcwidth(static_cast<wchar_t>(cp));
}

// Zero-width format characters (joiners, direction marks, the byte-order
// mark) mark nothing on their own: they are characters of their own, so
// that the display can show them visibly instead of sending them blind.
static bool u8format(std::int32_t cp)
{
    return (cp >= 0x200b && cp <= 0x200f) || (cp >= 0x2028 && cp <= 0x202e) ||
           (cp >= 0x2060 && cp <= 0x206f) || cp == 0xfeff || (cp >= 0xfff9 && cp <= 0xfffb) ||
           cp == 0x180e || cp == 0x061c || (cp >= 0xe0000 && cp <= 0xe007f);
}

bool u8combining(std::int32_t cp)
{
    return cp >= 0x300 && !u8format(cp) && u8width(cp) == 0;
}

std::int32_t u8next(const unsigned char *s, std::int32_t len, std::int32_t off)
{
    if (off >= len)
        return len;
    if (!utf8)
        return off + 1;
    std::int32_t cp;
    off += s[off] < 0x80 ? 1 : u8decode(s + off, len - off, &cp);
    // Combining marks (all at U+0300 or above, so led by 0xcc or more)
    // stay with the character before them.
    while (off < len && s[off] >= 0xcc) {
        int n = u8decode(s + off, len - off, &cp);
        if (!u8combining(cp))
            break;
        off += n;
    }
    return off;
}

// Start of the sequence that ends just before `end`, or end - 1.
static std::int32_t seqstart(const unsigned char *s, std::int32_t end)
{
    for (std::int32_t back = 2; back <= 4 && end - back >= 0; ++back) {
        std::int32_t cp;
        if (s[end - back] >= 0xc2 && u8decode(s + end - back, back, &cp) == back)
            return end - back;
    }
    return end - 1;
}

std::int32_t u8prev(const unsigned char *s, std::int32_t len, std::int32_t off)
{
    if (off > len)
        off = len;
    if (off <= 0)
        return 0;
    if (!utf8)
        return off - 1;
    std::int32_t at = s[off - 1] < 0x80 ? off - 1 : seqstart(s, off);
    // A combining mark goes back with its base.
    while (at > 0 && s[at] >= 0xcc) {
        std::int32_t cp;
        u8decode(s + at, off - at, &cp);
        if (!u8combining(cp))
            break;
        at = s[at - 1] < 0x80 ? at - 1 : seqstart(s, at);
    }
    return at;
}

std::int32_t u8start(const unsigned char *s, std::int32_t len, std::int32_t off)
{
    if (!utf8 || off <= 0 || off >= len || (s[off] & 0xc0) != 0x80)
        return off;
    for (std::int32_t back = 1; back <= 3 && off - back >= 0; ++back) {
        std::int32_t st = off - back, cp;
        if ((s[st] & 0xc0) != 0x80) {
            int n = u8decode(s + st, len - st, &cp);
            return st + n > off ? st : off;
        }
    }
    return off;
}

static char startlocale[64] = "C";   // LC_CTYPE as the environment set it

static bool utf8codeset()
{
    const char *cs = nl_langinfo(CODESET);
    return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

void u8init()
{
    const char *name = std::setlocale(LC_CTYPE, "");
    std::snprintf(startlocale, sizeof startlocale, "%s", name ? name : "C");
    utf8 = name != nullptr && utf8codeset();
}

void u8setmode(bool on)
{
    if (on && !utf8codeset())
        std::setlocale(LC_CTYPE, "C.UTF-8");
    else if (!on && !utf8)
        return;
    else if (!on)
        std::setlocale(LC_CTYPE, startlocale);
    utf8 = on;
}
