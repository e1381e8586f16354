// The terminal of the benchmark drivers: output goes nowhere, and keys come
// from a scripted queue; when the script runs out, script_end is returned.
#pragma once

#include "display/term.h"

#include <deque>

inline std::deque<int> script;
inline int script_end = 7;

namespace nullterm {
inline int nop() { return 0; }
inline int nop1(int) { return 0; }
inline int nop2(int, int) { return 0; }
inline int nopres(char *) { return 0; }
inline int nowait() { return 0; }
inline int getk()
{
    if (script.empty())
        return script_end;
    int c = script.front();
    script.pop_front();
    return c;
}
} // namespace nullterm

inline void install()
{
    using namespace nullterm;
    term.rows = term.max_rows = 23;
    term.cols = term.max_cols = 80;
    term.open = term.close = term.kbd_open = term.kbd_close = nop;
    term.get_char = getk;
    term.put_char = nop1;
    term.flush = term.erase_eol = term.erase_eop = term.clear_desktop = term.beep = nop;
    term.move = nop2;
    term.reverse = term.set_foreground = term.set_background = nop1;
    term.set_resolution = nopres;
    termport.bytes_waiting = nowait;
}
