// The scrolling update against the row-by-row one: the same steps played on
// a fake terminal that can scroll and on one that cannot must leave the
// same screen after every step, the same as a full redraw at the end, and
// the scroll must be used where it saves bytes and left alone where not.
#include "fake_term.h"

#include "command/commands.h"
#include "command/main.h"
#include "display/display.h"
#include "edit/edit.h"
#include "text/text.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int SCROLL_COST = 28;   // about what a region, a move, the scroll and the reset take

// Line i of a text whose rows differ from one another in nearly every
// column, so that rewriting a row costs about its length.
std::string distinct(int i)
{
    std::string s = std::to_string(i) + ":";
    int len = 30 + (i * 13) % 40;
    for (int c = 0; c < len; ++c)
        s += static_cast<char>('a' + (i * 31 + c * 7 + c * c * (i % 5 + 1)) % 26);
    return s;
}

void fill(int n, const std::function<std::string(int)> &text = distinct)
{
    for (int i = 0; i < n; ++i)
        addline(curbp, text(i).c_str());
    curwp->top_line = curwp->point_line = curbp->header->next;
    curwp->point_offset = 0;
    curwp->flags |= WF_HARD | WF_MODE;
}

void godown(int n)
{
    for (int i = 0; i < n; ++i)
        curwp->point_line = curwp->point_line->next;
    curwp->point_offset = 0;
    curwp->flags |= WF_MOVE;
}

// What the log's operations take on an ANSI terminal, roughly.
int wirebytes(const std::string &log, int scroll_cost)
{
    int n = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i] != '<') {
            ++n;
            continue;
        }
        std::size_t e = log.find('>', i);
        std::string op = log.substr(i + 1, e - i - 1);
        if (op.rfind("scroll", 0) == 0)
            n += scroll_cost;
        else if (op == "ce")
            n += 3;
        else if (op == "so" || op == "se")
            n += 4;
        else
            n += 8;
        i = e;
    }
    return n;
}

struct Case {
    const char *name;
    std::function<void()> setup;             // text, windows, settings; drawn once
    std::vector<std::function<void()>> steps;
    bool scrolls;                            // a scroll is expected (and fewer bytes)
    int cost = SCROLL_COST;                  // the fake's scroll cost, -1: it cannot
    int rows = 24, cols = 80;
    int minrow = 0;                          // no scroll may touch a row above this
    // Keys arrive during the update of every step but the last, after this
    // many checks; only the screens after the last step are then compared.
    int stop_after = 0;
};

struct Played {
    std::vector<std::vector<std::string>> screens;   // after each step
    std::vector<std::string> redrawn;                // after a full redraw at the end
    std::string log;                                 // output of the steps
    int scrolls = 0;
};

std::vector<std::string> shown()
{
    return {fake->grid.begin(), fake->grid.begin() + term.rows};
}

Played play(const Case &c, int cost)
{
    Played p;
    int rev = revexist, eol = eolexist;
    editor_setup(c.rows, c.cols);
    revexist = TRUE;
    eolexist = TRUE;
    fake->scroll_cost = cost;
    c.setup();
    update(TRUE);
    fake->log.clear();
    fake->scrolls = 0;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        c.steps[i]();
        if (c.stop_after > 0 && i + 1 < c.steps.size()) {
            auto port = termport.bytes_waiting;
            termport.bytes_waiting = waiting_late;
            waiting_after = c.stop_after;
            update(FALSE);
            termport.bytes_waiting = port;
        } else {
            update(TRUE);
        }
        p.screens.push_back(shown());
    }
    p.log = fake->log;
    p.scrolls = fake->scrolls;
    sgarbf = TRUE;
    update(TRUE);
    p.redrawn = shown();
    editor_teardown();
    utf8 = false;
    revexist = rev;
    eolexist = eol;
    return p;
}

// Every scroll in the log starts at or below row minrow.
bool scrolls_below(const std::string &log, int minrow)
{
    for (std::size_t at = log.find("<scroll "); at != std::string::npos; at = log.find("<scroll ", at + 1)) {
        int top = 0, bot = 0, n = 0;
        if (std::sscanf(log.c_str() + at, "<scroll %d,%d,%d>", &top, &bot, &n) != 3 || top < minrow)
            return false;
    }
    return true;
}

const std::vector<Case> &cases()
{
    static const std::vector<Case> all = {
        {"page down and back up", [] { fill(200); },
         {[] { next_page(FALSE, 1); }, [] { next_page(FALSE, 1); }, [] { previous_page(FALSE, 1); }},
         true},
        {"smooth scrolling a line at a time past the bottom and the top",
         [] {
             fill(200);
             sscroll = TRUE;
             godown(21);
         },
         {[] { next_line(FALSE, 1); }, [] { next_line(FALSE, 1); }, [] { next_line(FALSE, 3); },
          [] { previous_line(FALSE, 24); }, [] { previous_line(FALSE, 1); }},
         true},
        {"jump scrolling past the bottom recentres", [] { fill(200); godown(21); },
         {[] { next_line(FALSE, 1); }, [] { next_line(FALSE, 12); }},
         true},
        {"scrolling the window by counts, as the wheel does", [] { fill(200); godown(30); },
         {[] { move_window_down(TRUE, 3); }, [] { move_window_down(TRUE, 7); },
          [] { move_window_up(TRUE, 5); }, [] { move_window_up(TRUE, 1); }},
         true},
        {"a line opened and lines killed inside the window", [] { fill(200); godown(6); },
         {[] { open_line(FALSE, 1); }, [] { kill_to_end_of_line(TRUE, 2); },
          [] { open_line(TRUE, 3); }},
         true},
        {"two windows, only the lower one scrolls",
         [] {
             fill(200);
             split_current_window(FALSE, 1);
             curwp = wheadp->next;
             curbp = curwp->buffer;
         },
         {[] { next_page(FALSE, 1); }, [] { move_window_down(TRUE, 2); }},
         true, SCROLL_COST, 24, 80, 11},
        {"a shift that brings back one row and would spoil the rest is not scrolled",
         [] { fill(200); },
         {[] {
              // Rows 0 to 19 stay; row 21 shows what row 0 shows.
              godown(21);
              std::string first = distinct(0);
              ldelete(curwp->point_line->length, FALSE);
              linstr(first.c_str());
              curwp->point_line = curwp->point_line->prev;
              curwp->point_offset = 0;
              ldelete(curwp->point_line->length, FALSE);
              linstr("a new line");
          }},
         false},
        {"a terminal that cannot scroll gets the row update", [] { fill(200); },
         {[] { next_page(FALSE, 1); }, [] { move_window_down(TRUE, 4); }},
         false, -1},
        {"a highlighted region moves with its rows",
         [] {
             fill(200);
             godown(8);
             hilite = 0;
             curwp->mark_line[0] = curwp->point_line;
             curwp->mark_offset[0] = 3;
             curwp->mark_line[1] = curwp->point_line->next->next->next;
             curwp->mark_offset[1] = 10;
         },
         {[] { move_window_down(TRUE, 2); }, [] { move_window_up(TRUE, 5); },
          [] { curwp->mark_offset[1] = 2; move_window_down(TRUE, 1); }},
         true},
        {"rows wider than the screen, scrolled sideways too",
         [] {
             fill(200, [](int i) { return distinct(i) + distinct(i + 1) + distinct(i + 2); });
             godown(10);
         },
         {[] { move_window_down(TRUE, 4); },
          [] { curwp->first_col = 30; curwp->flags |= WF_HARD; },
          [] { move_window_up(TRUE, 2); }},
         true},
        {"without mode lines the last row scrolls too",
         [] {
             fill(200);
             modeflag = FALSE;
         },
         {[] { move_window_down(TRUE, 3); }, [] { next_page(FALSE, 1); }},
         true},
        {"rows that share their first columns are drawn whole where a scroll blanked them",
         [] { fill(200, [](int i) { return "// " + distinct(i); }); },
         {[] { move_window_down(TRUE, 6); }, [] { move_window_up(TRUE, 3); }},
         true},
        {"near the end of the buffer, blank rows come in",
         [] { fill(30); godown(25); },
         {[] { move_window_down(TRUE, 10); }, [] { move_window_down(TRUE, 5); },
          [] { move_window_up(TRUE, 12); }},
         true},
        {"wide characters move with their rows",
         [] {
             utf8 = true;
             fill(200, [](int i) { return distinct(i).substr(0, 10) + "\xe6\xbc\xa2\xe5\xad\x97" + distinct(i + 7); });
         },
         {[] { move_window_down(TRUE, 3); }, [] { move_window_up(TRUE, 2); }},
         true},
        {"keys arriving mid-update leave rows for the next one, scrolled or not",
         [] { fill(200); godown(30); },
         {[] { move_window_down(TRUE, 4); }, [] { move_window_down(TRUE, 3); },
          [] { move_window_up(TRUE, 9); }},
         true, SCROLL_COST, 24, 80, 0, 6},
        {"a small terminal", [] { fill(50); },
         {[] { next_page(FALSE, 1); }, [] { move_window_down(TRUE, 1); }},
         true, SCROLL_COST, 6, 20},
    };
    return all;
}

TEST(DisplayScrollTest, ScrollingUpdateShowsWhatTheRowUpdateShows)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        Played plain = play(c, -1);
        Played scrolled = play(c, c.cost);
        ASSERT_EQ(scrolled.screens.size(), plain.screens.size());
        for (std::size_t i = c.stop_after > 0 ? plain.screens.size() - 1 : 0; i < plain.screens.size(); ++i) {
            SCOPED_TRACE("after step " + std::to_string(i + 1));
            EXPECT_EQ(scrolled.screens[i], plain.screens[i]);
        }
        EXPECT_EQ(scrolled.redrawn, scrolled.screens.back());
        EXPECT_EQ(plain.redrawn, plain.screens.back());
        EXPECT_EQ(plain.scrolls, 0);
        if (c.scrolls) {
            EXPECT_GT(scrolled.scrolls, 0);
            EXPECT_LT(wirebytes(scrolled.log, c.cost), wirebytes(plain.log, c.cost));
        } else {
            EXPECT_EQ(scrolled.scrolls, 0) << scrolled.log;
        }
        EXPECT_TRUE(scrolls_below(scrolled.log, c.minrow)) << scrolled.log;
    }
}

// The bench's case: a text whose visible rows repeat every few lines, paged
// far down, comes back from one small scroll and a row or two.
TEST(DisplayScrollTest, RepeatingTextPagesWithOneScroll)
{
    Case c{"repeating text", [] { fill(7000, [](int i) { return distinct(i % 17); }); },
           {[] {
               for (int i = 0; i < 300; ++i)
                   next_page(FALSE, 1);
           }},
           true};
    Played plain = play(c, -1);
    Played scrolled = play(c, c.cost);
    EXPECT_EQ(scrolled.screens, plain.screens);
    EXPECT_EQ(scrolled.scrolls, 1) << scrolled.log;
    EXPECT_LT(wirebytes(scrolled.log, c.cost) * 5, wirebytes(plain.log, c.cost));
}

} // namespace
