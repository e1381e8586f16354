// The editor's own letter and case tables, changeable at run time so that
// other 8-bit character sets can be taught to it.
#include "text/text.h"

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
