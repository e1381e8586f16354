// The parser of the SGR mouse reports that xterm-compatible terminals send
// once button and motion reporting is on: "ESC [ < b ; x ; y" and then "M"
// for a press or motion, "m" for a release. A pure function over bytes, so
// the recogniser can feed it one byte at a time and tests can feed it tables.
#include "display/display.h"

#include "command/bind.h"

namespace {

constexpr int MAXDIGITS = 5;   // no terminal has 100000 rows or columns

// Bits of the report's button field.
constexpr int SB_BUTTON = 0x03;  // 0 left, 1 middle, 2 right
constexpr int SB_SHIFT = 0x04;
constexpr int SB_MOTION = 0x20;
constexpr int SB_WHEEL = 0x40;   // button 0 turns up, 1 down
constexpr int SB_EXTRA = 0x80;   // buttons 8 to 11

constexpr int WHEEL_LINES = 3;

MouseEvent decode(long b, long x, long y, bool release)
{
    MouseEvent ev{MEV_NONE, 0, 0, static_cast<int>(x - 1), static_cast<int>(y - 1)};
    if (x == 0 || y == 0 || (b & SB_EXTRA))
        return ev;
    int button = static_cast<int>(b & SB_BUTTON);
    if (b & SB_WHEEL) {
        if (!release && button < 2) {
            ev.kind = MEV_WHEEL;
            ev.lines = button == 0 ? -WHEEL_LINES : WHEEL_LINES;
        }
        return ev;
    }
    // Only the left and right buttons mean something to the editor.
    if (button != 0 && button != 2)
        return ev;
    int letter;
    if (b & SB_MOTION) {
        if (release)
            return ev;
        letter = 'm';
    } else if (button == 0) {
        letter = release ? 'b' : 'a';
    } else {
        letter = release ? 'f' : 'e';
    }
    ev.kind = MEV_KEY;
    ev.code = KEY_MOUSE | ((b & SB_SHIFT) ? KEY_SHIFT : 0) | letter;
    return ev;
}

} // namespace

int sgr_parse(const unsigned char *s, int len, MouseEvent *ev)
{
    long field[3] = {0, 0, 0};   // button, column, row
    int nfield = 0;
    int ndigits = 0;
    for (int i = 0; i < len; ++i) {
        int c = s[i];
        if (c >= '0' && c <= '9') {
            if (ndigits == MAXDIGITS)
                return -(i + 1);
            field[nfield] = field[nfield] * 10 + (c - '0');
            ++ndigits;
            continue;
        }
        if (ndigits == 0)
            return -(i + 1);          // every field needs a digit
        if (c == ';' && nfield < 2) {
            ++nfield;
            ndigits = 0;
            continue;
        }
        if ((c == 'M' || c == 'm') && nfield == 2) {
            *ev = decode(field[0], field[1], field[2], c == 'm');
            return i + 1;
        }
        return -(i + 1);
    }
    return 0;
}
