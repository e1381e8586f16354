// The inside of a row image, shared by the redisplay and the scrolling
// update: the cell markers, the glyph store beside each row, and the
// comparison of cells.
#pragma once

#include "display/display.h"

#include <cstddef>

// A column of a row image holds the byte to send, or one of two markers:
// CELL_GLYPH, a character whose bytes are in the row's glyph store (UTF-8
// mode), and CELL_STUB, the right half of the wide glyph before it, for
// which nothing is sent. Neither marker is a byte the display ever sends
// on its own, since bytes 0x80 to 0x9F always show escaped.
inline constexpr unsigned char CELL_GLYPH = 0x80;
inline constexpr unsigned char CELL_STUB = 0x81;
struct Glyph {
    unsigned char len;         // bytes in b: a character and its marks
    unsigned char width;       // columns: 1, or 2 followed by a stub
    unsigned char b[14];
};
inline std::size_t glyph_off = 0;           // from a row to its glyph store

inline Glyph *glyphs(ScreenRow *rp)
{
    return reinterpret_cast<Glyph *>(reinterpret_cast<unsigned char *>(rp) + glyph_off);
}

// Column col of row a shows the same as column col of row b.
bool samecell(ScreenRow *a, ScreenRow *b, int col);
// The columns a row update sends to bring physical row pp (ncols wide)
// to virtual row vp: [start, last) are written, and when last < end the
// row is erased from last. recolour: the row goes out whole in new
// colours. FALSE when nothing needs sending.
struct RowSpan {
    int start, last, end;
};
bool rowspan(ScreenRow *vp, ScreenRow *pp, bool recolour, int ncols, RowSpan *sp);
// Before the rows are sent: scroll the rows of each window that are
// already on the terminal at other rows, where that saves bytes.
void updscroll();
