// Character and line editing commands, tabs, CMODE, modes and fences.
#include "edit_helpers.h"

#include "command/bind.h"

#include <algorithm>
#include <cctype>

namespace {

using RandomTest = EditTest;

std::string upper(std::string s)
{
    // The lambda takes unsigned char because toupper is undefined for a negative char value, as
    // bytes above 0x7F may be. Folding both sides lets the position messages differ in letter
    // case.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

TEST_F(RandomTest, BufferPosition)
{
    load("");
    EXPECT_EQ(run(buffer_position), TRUE);
    EXPECT_EQ(upper(msg()), upper("Line 1/1 Col 0/0 Char 0/0 (0%) char = 0xD"));
    // Each line break counts as one character, the last line's included: 3 + 4 + 4 = 11. Point has
    // 3 + 4 + 1 = 8 before it, and 800 / 11 truncates to 72%. The line total is one more than the
    // lines loaded, so three lines read as 4.
    load("ab\n\tcd\nxyz", 2, 1);
    EXPECT_EQ(run(buffer_position), TRUE);
    EXPECT_EQ(upper(msg()), upper("Line 3/4 Col 1/3 Char 8/11 (72%) char = 0x79"));
    // The TAB runs to column 8, so "cd" ends at column 10 although point's offset is 3. At the end
    // of a line the character reported is the line break, 0xD.
    load("ab\n\tcd", 1, 3);
    EXPECT_EQ(run(buffer_position), TRUE);
    EXPECT_EQ(upper(msg()), upper("Line 2/3 Col 10/10 Char 6/7 (85%) char = 0xD"));
}

TEST_F(RandomTest, Transpose)
{
    // At the end of a line the two characters before point are swapped; elsewhere, as in "abc" at
    // offset 1, it is the ones on either side. Point keeps its offset both times, and at offset 0
    // there is nothing to swap, so the command fails.
    load("ab", 0, 2);
    EXPECT_EQ(run(transpose_characters), TRUE);
    EXPECT_EQ(text(), "ba");
    EXPECT_EQ(curwp->point_offset, 2);
    load("abc", 0, 1);
    EXPECT_EQ(run(transpose_characters), TRUE);
    EXPECT_EQ(text(), "bac");
    EXPECT_EQ(curwp->point_offset, 1);
    load("abc", 0, 0);
    EXPECT_EQ(run(transpose_characters), FALSE);
    EXPECT_EQ(text(), "abc");
    load("", 0, 0);
    EXPECT_EQ(run(transpose_characters), FALSE);
}

TEST_F(RandomTest, HandleTabAndSoftTabs)
{
    load("ab", 0, 2);
    EXPECT_EQ(run(handle_tab), TRUE);
    EXPECT_EQ(text(), "ab\t");
    EXPECT_EQ(run(handle_tab, TRUE, 4), TRUE);   // sets the width, inserts nothing
    EXPECT_EQ(text(), "ab\t");
    EXPECT_EQ(run(handle_tab), TRUE);
    EXPECT_EQ(text(), "ab\t    ");               // column 8 to 12
    // Soft tabs fill to the next multiple of the width, not by a fixed amount: from column 1 with
    // width 4, three spaces go in. Point ends at offset 4, where the next TAB lands.
    curwp->point_offset = 1;
    EXPECT_EQ(run(handle_tab), TRUE);
    EXPECT_EQ(text(), "a   b\t    ");
    // Width 0 goes back to real TAB characters; a negative width is refused.
    EXPECT_EQ(run(handle_tab, TRUE, 0), TRUE);
    EXPECT_EQ(run(handle_tab), TRUE);
    EXPECT_EQ(text(), "a   \tb\t    ");
    EXPECT_EQ(run(handle_tab, TRUE, -1), FALSE);
}

struct TabCase {
    const char *name;
    CommandFn fn;
    int off;            // point offset on the single line
    // First line's text before and after the command; the test appends a second line to both.
    const char *in, *out;
};

TEST_F(RandomTest, DetabEntabTrim)
{
    // Entab turns a run of blanks into a TAB when the run reaches a tab stop and text follows: the
    // six spaces after "ab" end at column 8. Trailing runs stay as they are, and so does a single
    // space, even one that ends on a stop.
    const TabCase cases[] = {
        {"detab", detab_region, 0, "\tx\ty", "        x       y"},
        {"detab none", detab_region, 0, "plain", "plain"},
        {"entab 8", entab_region, 0, "        x", "\tx"},
        {"entab trailing", entab_region, 0, "x       ", "x       "},
        {"entab eight trailing", entab_region, 0, "abcdefgh        ", "abcdefgh        "},
        {"entab single space", entab_region, 0, "abcdefg x", "abcdefg x"},
        {"entab mid", entab_region, 0, "ab      cd", "ab\tcd"},
        {"entab tab in run", entab_region, 0, "ab \tcd", "ab\tcd"},
        {"trim", trim_region, 0, "text \t  ", "text"},
        {"trim from point", trim_region, 6, "text   ", "text  "},
        {"trim nothing", trim_region, 0, "text", "text"},
    };
    for (const auto &c : cases) {
        // The second line ends in a TAB and a space, so a detab or trim that went past its count
        // of 1 would show in the text.
        load(std::string(c.in) + "\nnext\t ", 0, c.off);
        EXPECT_EQ(run(c.fn, TRUE, 1), TRUE) << c.name;
        EXPECT_EQ(text(), std::string(c.out) + "\nnext\t ") << c.name;
        EXPECT_FALSE(thisflag & CF_GOAL) << c.name;
        check_rings();
    }
    // Over the region's lines, and upwards with a negative count.
    load("a\tb\nc\td\ne\tf", 0, 0);
    mark(1, 1);
    EXPECT_EQ(run(detab_region), TRUE);
    EXPECT_EQ(text(), "a       b\nc       d\ne\tf");
    load("x \ny \nz ", 2, 0);
    // A count of -2 takes point's line and the one above it, so "x " keeps its blank.
    EXPECT_EQ(run(trim_region, TRUE, -2), TRUE);
    EXPECT_EQ(text(), "x \ny\nz");
    // With a tab size of 0 there are no stops to count to, so both commands must refuse. The
    // setting is a global, hence the return to 8 afterwards.
    tabsize = 0;
    EXPECT_EQ(run(detab_region, TRUE, 1), FALSE);
    EXPECT_EQ(run(entab_region, TRUE, 1), FALSE);
    tabsize = 8;
}

TEST_F(RandomTest, OpenLineNewlineAndIndent)
{
    load("abcd", 0, 2);
    EXPECT_EQ(run(open_line, TRUE, 2), TRUE);
    EXPECT_EQ(text(), "ab\n\ncd");
    EXPECT_EQ(lineno(), 0);
    EXPECT_EQ(curwp->point_offset, 2);
    EXPECT_EQ(run(open_line, TRUE, -1), FALSE);
    // The indent is rebuilt from its width, not copied: two spaces and a TAB reach column 8, which
    // becomes one TAB. Six columns fall short of a stop and stay spaces.
    load("  \tfoo", 0, 6);
    EXPECT_EQ(run(newline_and_indent), TRUE);
    EXPECT_EQ(text(), "  \tfoo\n\t");
    load("      x", 0, 7);
    EXPECT_EQ(run(newline_and_indent, TRUE, 2), TRUE);
    EXPECT_EQ(text(), "      x\n      \n      ");
    load("ab", 0, 1);
    EXPECT_EQ(run(newline, TRUE, 3), TRUE);
    EXPECT_EQ(text(), "a\n\n\nb");
    EXPECT_EQ(run(newline, TRUE, -1), FALSE);
}

TEST_F(RandomTest, CmodeNewline)
{
    // After a "{" the new line gets the old indent plus one more level: a TAB when soft is 0, or
    // four spaces when it is 4, giving 4 + 4 = 8. Blanks after the brace are dropped from the old
    // line.
    struct { const char *in; int line, off; int soft; const char *out; } cases[] = {
        {"    if (x) {", 0, 12, 0, "    if (x) {\n    \t"},
        {"    if (x) {  ", 0, 14, 0, "    if (x) {\n    \t"},
        {"    if (x) {", 0, 12, 4, "    if (x) {\n        "},
        {"\tfoo();", 0, 7, 0, "\tfoo();\n\t"},
        {"\tfoo();", 0, 3, 0, "\tfo\no();"},           // mid-line: no indent
        {"  a\n\n", 2, 0, 0, "  a\n\n\n  "},           // copies from the nearest non-empty line
    };
    for (auto &c : cases) {
        load(c.in, c.line, c.off);
        curbp->modes |= MODE_CMODE;
        stabsize = c.soft;
        EXPECT_EQ(run(newline), TRUE) << c.in;
        EXPECT_EQ(text(), c.out) << c.in;
        check_rings();
    }
}

TEST_F(RandomTest, CmodeBraceAndPound)
{
    // A "}" typed after nothing but blanks replaces them with the indent of the line holding its
    // matching "{", passing over nested pairs. A "#" in the same place moves to column 0. With
    // text before point, both are inserted where they are typed.
    struct { const char *in; int line, off; int ch; const char *out; } cases[] = {
        {"    if (x) {\n\t\tfoo();\n\t\t", 2, 2, '}', "    if (x) {\n\t\tfoo();\n    }"},
        {"{\n  a;\n   ", 2, 3, '}', "{\n  a;\n}"},                   // brace first in buffer
        {"  {\n  {\n  }\n", 3, 0, '}', "  {\n  {\n  }\n  }"},
        {"\t\tx", 0, 2, '}', "\t\t}x"},                            // no match: where point is
        {"a {\n  b", 1, 3, '}', "a {\n  b}"},                        // text before point
        {"{\n", 1, 0, '}', "{\n}"},
        {"   ", 0, 3, '#', "#"},
        {"  x", 0, 3, '#', "  x#"},
        {"{\n", 1, 0, '#', "{\n#"},
    };
    for (auto &c : cases) {
        load(c.in, c.line, c.off);
        curbp->modes |= MODE_CMODE;
        EXPECT_EQ(key(c.ch), TRUE) << c.in;
        EXPECT_EQ(text(), c.out) << c.in;
        check_rings();
    }
    // Wide gaps use TABs, the rest spaces.
    load("\t\t   {\n", 1, 0);
    curbp->modes |= MODE_CMODE;
    // The indent is 8 + 8 + 3 = 19 columns, made of two TABs and three spaces. The count repeats
    // the brace, not the indent.
    EXPECT_EQ(insbrace(2, '}'), TRUE);
    EXPECT_EQ(text(), "\t\t   {\n\t\t   }}");
    curwp->point_offset = 0;
    EXPECT_EQ(insbrace(1, 'x'), FALSE);   // not a closing fence
    EXPECT_EQ(text(), "\t\t   {\n\t\t   }}");
}

TEST_F(RandomTest, DeleteBlankLines)
{
    // From a text line the blank lines below it go; from a blank line the whole block around it
    // goes. With no blank lines the command still succeeds. Index 3 in the last case is one past
    // the three lines loaded.
    struct { const char *in; int line; const char *out; } cases[] = {
        {"text\n\n\n\nmore", 0, "text\nmore"},
        {"text\n\nmore", 1, "text\nmore"},
        {"text\n\n\n\nmore", 2, "text\nmore"},
        {"\n\n\nx", 1, "\nx"},            // one empty first line stays
        {"a\nb", 0, "a\nb"},
        {"a\n\n", 3, "a"},               // from the end of the buffer
    };
    for (auto &c : cases) {
        load(c.in, c.line, 0);
        EXPECT_EQ(run(delete_blank_lines), TRUE) << c.in;
        EXPECT_EQ(text(), c.out) << c.in;
        check_rings();
    }
}

TEST_F(RandomTest, DeleteNextCharacter)
{
    load("ab\ncd", 0, 1);
    EXPECT_EQ(run(delete_next_character), TRUE);
    EXPECT_EQ(text(), "a\ncd");
    // With an argument the deleted text is saved: the line break, kept as "\r", and then "c". The
    // "b" deleted above without an argument is not in the slot.
    EXPECT_EQ(run(delete_next_character, TRUE, 2), TRUE);
    EXPECT_EQ(text(), "ad");
    EXPECT_EQ(slot(), "\rc");
    // This kill joins the one before it, and since it runs backwards, its "a" goes in front to
    // keep the text in buffer order.
    EXPECT_EQ(run(delete_next_character, TRUE, -1), TRUE);   // backwards
    EXPECT_EQ(text(), "d");
    EXPECT_EQ(slot(), "a\rc");
    curbp->modes |= MODE_VIEW;
    EXPECT_EQ(run(delete_next_character), FALSE);
    EXPECT_EQ(msg(), "[Key illegal in VIEW mode]");
    EXPECT_EQ(run(kill_to_end_of_line), FALSE);
    EXPECT_EQ(run(newline), FALSE);
    EXPECT_EQ(text(), "d");
}

TEST_F(RandomTest, ModesAndColours)
{
    load("x");
    // OVER and REP exclude each other, so setting one clears the other. Plain assignment starts
    // from known bits, because the checks compare the whole mode word.
    curbp->modes = MODE_REP;
    EXPECT_EQ(adjustmode_reply(TRUE, FALSE, "over"), TRUE);
    EXPECT_EQ(curbp->modes, static_cast<std::uint32_t>(MODE_OVER));
    EXPECT_EQ(adjustmode_reply(TRUE, FALSE, "Rep"), TRUE);
    EXPECT_EQ(curbp->modes, static_cast<std::uint32_t>(MODE_REP));
    EXPECT_EQ(adjustmode_reply(FALSE, FALSE, "REP"), TRUE);
    EXPECT_EQ(curbp->modes, 0u);
    // The first argument sets or clears, and the second picks the global values over the current
    // buffer or window. For a colour, the case of the first letter matters: "Red" sets the
    // foreground, "gray" the background. "Gray" and "grey" are different colours, 8 and 7.
    EXPECT_EQ(adjustmode_reply(TRUE, FALSE, "Red"), TRUE);
    EXPECT_EQ(curwp->fcolor, 1);
    EXPECT_TRUE(curwp->flags & WF_COLOR);
    EXPECT_EQ(adjustmode_reply(TRUE, FALSE, "gray"), TRUE);
    EXPECT_EQ(curwp->bcolor, 8);
    EXPECT_EQ(adjustmode_reply(TRUE, TRUE, "Grey"), TRUE);
    EXPECT_EQ(gfcolor, 7);
    EXPECT_EQ(adjustmode_reply(TRUE, TRUE, "lblue"), TRUE);
    EXPECT_EQ(gbcolor, 12);
    gbcolor = 0;
    EXPECT_EQ(adjustmode_reply(TRUE, TRUE, "cmode"), TRUE);
    EXPECT_EQ(gmode, MODE_CMODE);
    EXPECT_EQ(adjustmode_reply(FALSE, TRUE, "CMODE"), TRUE);
    EXPECT_EQ(gmode, 0);
    EXPECT_EQ(adjustmode_reply(TRUE, FALSE, "nosuch"), FALSE);
    EXPECT_EQ(msg(), "No such mode!");
    EXPECT_EQ(lookup_color("red"), -1);     // exact, upper case names
    EXPECT_EQ(lookup_color("WHITE"), 15);
}

TEST_F(RandomTest, GotoMatchingFence)
{
    // In "  f(a(b))" the outer pair is at offsets 3 and 8 and the inner at 5 and 7, so a search
    // that ignored nesting would stop at 7 when started from 3. On failure point must not move.
    struct { int line, off; int status, to_line, to_off; } cases[] = {
        {0, 0, TRUE, 2, 0},     // { forward to }
        {2, 0, TRUE, 0, 0},     // } back to {
        {1, 3, TRUE, 1, 8},     // ( ... ) around a nested pair
        {1, 8, TRUE, 1, 3},
        {1, 5, TRUE, 1, 7},
        {1, 0, FALSE, 1, 0},    // not on a fence
        {3, 0, FALSE, 3, 0},    // unmatched
    };
    for (auto &c : cases) {
        load("{\n  f(a(b))\n}\n(", c.line, c.off);
        EXPECT_EQ(run(goto_matching_fence), c.status) << c.line << ":" << c.off;
        EXPECT_EQ(lineno(), c.to_line);
        EXPECT_EQ(curwp->point_offset, c.to_off);
    }
}

TEST_F(RandomTest, QuoteCharacter)
{
    load("", 0, 0);
    fake->keys = {0x01};
    EXPECT_EQ(run(quote_character, TRUE, 2), TRUE);
    EXPECT_EQ(text(), "\x01\x01");
    // A function key arrives as three values: 0, the flag's high byte and the key's character. It
    // is inserted by name, and the count repeats the whole name.
    fake->keys = {0, KEY_FN >> 8, '1'};
    EXPECT_EQ(run(quote_character, TRUE, 2), TRUE);
    // The literal is split because "F" is a hex digit and would otherwise be read as part of the
    // \x01 escape.
    EXPECT_EQ(text(), "\x01\x01" "FN1FN1");
    fake->keys = {'x'};
    EXPECT_EQ(run(quote_character, TRUE, 0), TRUE);   // the key is still read
    EXPECT_TRUE(fake->keys.empty());
    fake->keys = {'x'};
    EXPECT_EQ(run(quote_character, TRUE, -1), FALSE);
    EXPECT_EQ(text(), "\x01\x01" "FN1FN1");
}

TEST_F(RandomTest, FenceFlashRestoresPoint)
{
    // Point stands just after the ")", as if it had been typed. Showing the "(" at offset 0 must
    // leave point back at 3, or the next character would go in at the wrong place.
    load("(a)", 0, 3);
    term.pause = 2;
    EXPECT_EQ(fmatch(')'), TRUE);
    EXPECT_EQ(curwp->point_offset, 3);
    term.pause = 10;
}

}  // namespace
