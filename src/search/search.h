// Search and replace: the patterns, the skip tables, the one scanner every
// search goes through, and the record of the last match.
#pragma once

#include "text/records.h"

inline constexpr int NPAT = 128;     // pattern buffers, NUL included
inline char pat[NPAT] = "";          // the search pattern ($search)
inline char tap[NPAT] = "";          // pat reversed
inline char rpat[NPAT] = "";         // the replacement pattern ($replace)
inline int searchpnt = 0;            // $searchpnt: where a search leaves point, 0..2
inline char *patmatch = nullptr;     // heap copy of the last match ($match), or null
inline int matchlen = 0;             // length of the last match
inline Line *matchline = nullptr;    // where the last match starts
inline int matchoff = 0;

int hunt_init_pattern(const char *text);  // make text the pattern and build its tables
