// The editor's own letter and case tables, changeable at run time so that
// other 8-bit character sets can be taught to it; in UTF-8 mode, the
// letters and case forms of decoded characters from the C library.
#include "text/text.h"

#include "text/utf8.h"

#include <cstring>
#include <cwctype>

void initchars()
{
    for (int c = 0; c < 256; ++c)
        lowcase[c] = upcase[c] = 0;
    auto pair = [](int c) {
        lowcase[c] = static_cast<unsigned char>(c ^ 0x20);
        upcase[c ^ 0x20] = static_cast<unsigned char>(c);
    };
    for (int c = 0x61; c <= 0x7a; ++c)
        pair(c);
    for (int c = 0xe0; c <= 0xfd; ++c)
        pair(c);
}

int chcase(int c)
{
    int ch = c & 0xff;
    if (is_lower(ch))
        return lowcase[ch];
    if (is_upper(ch))
        return upcase[ch];
    return c;
}

int uppercase(unsigned char *cp)
{
    if (!is_lower(*cp))
        return 0;
    *cp = lowcase[*cp];
    return 1;
}

int lowercase(unsigned char *cp)
{
    if (!is_upper(*cp))
        return 0;
    *cp = upcase[*cp];
    return 1;
}

int setlower(const char *ch, const char *val)
{
    lowcase[static_cast<unsigned char>(ch[0])] = static_cast<unsigned char>(val[0]);
    return static_cast<unsigned char>(val[0]);
}

int setupper(const char *ch, const char *val)
{
    upcase[static_cast<unsigned char>(ch[0])] = static_cast<unsigned char>(val[0]);
    return static_cast<unsigned char>(val[0]);
}

char *strrev(char *st)
{
    char *front = st;
    char *back = st;
    while (*back)
        ++back;
    if (back != st)
        --back;
    while (front < back) {
        char c = *front;
        *front++ = *back;
        *back-- = c;
    }
    return st;
}

// ---- characters in UTF-8 mode

int cpletter(std::int32_t cp)
{
    if (cp < 0x80)
        return cp >= 0 && is_letter(cp);
    if (cp >= U8_LONE)
        return is_letter(cp - U8_LONE);
    return ::iswalpha(static_cast<wint_t>(cp)) != 0;
}

// ASCII keeps to the tables, as long as they map it onto ASCII.
static std::int32_t asciicase(std::int32_t cp, bool up)
{
    int c = up ? upperc(cp) : lowerc(cp);
    return c < 0x80 ? c : cp;
}

std::int32_t cpupper(std::int32_t cp)
{
    if (cp < 0x80)
        return cp < 0 ? cp : asciicase(cp, true);
    return static_cast<std::int32_t>(::towupper(static_cast<wint_t>(cp)));
}

std::int32_t cplower(std::int32_t cp)
{
    if (cp < 0x80)
        return cp < 0 ? cp : asciicase(cp, false);
    return static_cast<std::int32_t>(::towlower(static_cast<wint_t>(cp)));
}

// The code u8decode gives, a lone byte as U8_LONE + byte.
static int cpat(const unsigned char *s, std::int32_t n, std::int32_t *cp)
{
    int k = u8decode(s, n, cp);
    if (*cp == U8_BAD)
        *cp = U8_LONE + s[0];
    return k;
}

int u8foldindex(const char *source, const char *pattern)
{
    auto *s = reinterpret_cast<const unsigned char *>(source);
    auto *p = reinterpret_cast<const unsigned char *>(pattern);
    auto slen = static_cast<std::int32_t>(std::strlen(source));
    auto plen = static_cast<std::int32_t>(std::strlen(pattern));
    for (std::int32_t sp = 0; sp < slen;) {
        std::int32_t at = sp, tp = 0, a, b;
        while (at < slen && tp < plen) {
            int na = cpat(s + at, slen - at, &a);
            int nb = cpat(p + tp, plen - tp, &b);
            if (cpfold(a) != cpfold(b))
                break;
            at += na;
            tp += nb;
        }
        if (tp >= plen)
            return static_cast<int>(sp) + 1;
        sp += cpat(s + sp, slen - sp, &a);
    }
    return 0;
}

std::int32_t cpfold(std::int32_t cp)
{
    if (cp < 0x80)
        return cp < 0 ? cp : upperc(cp);
    if (cp >= U8_LONE)
        return U8_LONE + upperc(cp - U8_LONE);
    // Lower first, then upper: both forms of the sharp s, the final and
    // medial sigma, the Kelvin sign and k all come to one form.
    std::int32_t f = static_cast<std::int32_t>(
        ::towupper(::towlower(static_cast<wint_t>(cp))));
    return f < 0x80 ? upperc(f) : f;
}

int u8before(const unsigned char *s, std::int32_t off, std::int32_t *cp)
{
    if (off <= 0) {
        *cp = U8_BAD;
        return 0;
    }
    if (s[off - 1] < 0x80) {
        *cp = s[off - 1];
        return 1;
    }
    for (std::int32_t back = 2; back <= 4 && off - back >= 0; ++back)
        if (s[off - back] >= 0xc2 && u8decode(s + off - back, back, cp) == back)
            return back;
    *cp = U8_BAD;
    return 1;
}

int u8recase(const unsigned char *s, std::int32_t n, int how, unsigned char *out, int *outlen)
{
    std::int32_t cp;
    int len = s[0] < 0x80 ? 1 : u8decode(s, n, &cp);
    if (s[0] < 0x80)
        cp = s[0];
    if (cp == U8_BAD) {
        // A lone byte changes by the tables, unless its new value would
        // start a sequence with the bytes after it.
        unsigned char tmp[4] = {static_cast<unsigned char>(how == CASE_UPPER ? upperc(s[0]) : lowerc(s[0]))};
        std::int32_t k = n < 4 ? n : 4, dummy;
        for (std::int32_t i = 1; i < k; ++i)
            tmp[i] = s[i];
        out[0] = u8decode(tmp, k, &dummy) == 1 ? tmp[0] : s[0];
        *outlen = 1;
        return 1;
    }
    std::int32_t to = how == CASE_UPPER ? cpupper(cp) : cplower(cp);
    int m = u8encode(to, out);
    if (m == 0) {
        std::memcpy(out, s, static_cast<std::size_t>(len));
        m = len;
    }
    *outlen = m;
    return len;
}

std::size_t u8strcase(const char *in, char *out, std::size_t cap, int how)
{
    auto *s = reinterpret_cast<const unsigned char *>(in);
    std::int32_t n = static_cast<std::int32_t>(std::strlen(in));
    std::size_t used = 0;
    for (std::int32_t i = 0; i < n;) {
        unsigned char form[4];
        int m;
        i += u8recase(s + i, n - i, how, form, &m);
        if (used + static_cast<std::size_t>(m) >= cap)
            break;               // cut before a character that does not fit
        std::memcpy(out + used, form, static_cast<std::size_t>(m));
        used += static_cast<std::size_t>(m);
    }
    out[used] = 0;
    return used;
}

int lcodeat(const Line *lp, std::int32_t off)
{
    int c = lgetc(lp, off);
    if (!utf8 || c < 0x80)
        return c;
    std::int32_t cp;
    u8decode(ltext(lp) + off, lp->length - off, &cp);
    return cp == U8_BAD ? c : cp;
}
