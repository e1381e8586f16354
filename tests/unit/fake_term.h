// A fake terminal for the unit tests: output lands in a character grid
// with a cursor and a byte log, input comes from scripted key codes or
// scripted raw bytes.
#pragma once

#include "display/display.h"
#include "display/term.h"
#include "text/text.h"

#include <deque>
#include <string>
#include <vector>

struct FakeTerm {
    int rows = 24, cols = 80;
    std::vector<std::string> grid;
    int row = 0, col = 0;
    bool reverse = false;
    std::string log;             // every operation, in a readable form
    std::deque<int> keys;        // key codes returned by get_char
    std::deque<int> bytes;       // raw bytes returned by termport.read_byte;
                                 // FAKE_PAUSE among them is a pause
    int beeps = 0;
    // Scrolling a band of rows, as a terminal with a scrolling region does:
    // what term.scroll says it costs, -1 for a terminal that cannot.
    int scroll_cost = -1;
    int scrolls = 0;             // scrolls done
};

// In FakeTerm::bytes: the next byte comes later than the short wait after
// a lone ESC, but within the timed read's 0.5 seconds.
inline constexpr int FAKE_PAUSE = -2;

extern FakeTerm *fake;

// A bytes_waiting that answers 0 for the next waiting_after calls and 1
// after them: keys that arrive in the middle of an update.
inline int waiting_after = 0;
inline int waiting_late()
{
    if (waiting_after > 0) {
        --waiting_after;
        return 0;
    }
    return 1;
}

void fake_install(FakeTerm &ft);   // point term and termport at ft
void editor_setup(int rows = 24, int cols = 80);  // fresh globals and "main"
void editor_teardown();            // free every buffer, window and screen
std::string buftext(struct Buffer *bp);   // whole text, lines joined by "\n"
void check_rings();                // walk every ring and window; fail on damage
