// Characters over byte text. Lines hold bytes; when `utf8` is on the
// editor steps over them a character at a time: one well-formed UTF-8
// sequence (shortest form, no surrogates, at most U+10FFFF), or else a
// single byte that starts or continues no such sequence.
#pragma once

#include <cstdint>

inline bool utf8 = false;                  // $utf8: work in characters
inline constexpr std::int32_t U8_BAD = -1; // code of a byte outside any sequence

// Bytes (1 to 4) of the character at s, n bytes being available; *cp gets
// its code point, or U8_BAD for a lone byte (whose value is s[0]).
int u8decode(const unsigned char *s, std::int32_t n, std::int32_t *cp);
// Writes the UTF-8 form of cp (0 to 0x10FFFF, no surrogates) to out, which
// holds 4 bytes; returns its length, 0 for a code that has no form.
int u8encode(std::int32_t cp, unsigned char *out);
// Display width of a decoded code point on a UTF-8 terminal: 2 for wide
// characters, 0 for combining marks, 1 otherwise; -1 for one that cannot be
// shown as itself (controls, unassigned codes, U8_BAD).
int u8width(std::int32_t cp);
// True when cp is a mark that belongs to the character before it.
bool u8combining(std::int32_t cp);

// Character steps within a text of len bytes, starting at a character
// boundary. In character mode a base character carries the combining marks
// that follow it; otherwise a step is one byte.
std::int32_t u8next(const unsigned char *s, std::int32_t len, std::int32_t off);
std::int32_t u8prev(const unsigned char *s, std::int32_t len, std::int32_t off);
// Snaps off back to the start of the character it falls inside.
std::int32_t u8start(const unsigned char *s, std::int32_t len, std::int32_t off);

// Sets the character type locale from the environment and turns `utf8` on
// when its character set is UTF-8. Called once at start.
void u8init();
// Switches character mode ($utf8). Turning it on under a locale of another
// character set takes the C.UTF-8 character types for the widths; turning
// it off again goes back to the locale of the start.
void u8setmode(bool on);
