// Word motion, case change, word deletion, the wrap hook, paragraph fill
// and kill, and the word count, on small fixtures ("|" marks point).
#include "text_fixture.h"

#include "command/bind.h"
#include "command/commands.h"
#include "edit/edit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Fixture for the word commands. The fill column and the word list are globals that tests change,
// so they are set on the way in and reset on the way out; an emptied wordlist lets a test mark
// just the characters it wants.
struct WordTest : ::testing::Test {
    void SetUp() override
    {
        editor_setup();
        fillcol = 72;
        wlflag = 0;
        std::memset(wordlist, 0, sizeof wordlist);
    }
    void TearDown() override
    {
        wlflag = 0;
        fillcol = 72;
        editor_teardown();
    }
};

// One call of a command that leaves the text or changes its case. before and after carry point as
// "|", so one string compares text and position together; result is the return value, which can be
// FALSE even though point moved.
struct MoveCase {
    const char *name;
    CommandFn fn;
    int n;
    const char *before, *after;
    int result;
};

TEST_F(WordTest, WordMotion)
{
    // next_word goes to the start of a following word and end_of_word stops behind one; both hand
    // a negative count to backward motion. Running out of words gives FALSE but still moves point
    // to the end of the buffer. Backward, "fo|o bar" reaches the start of the buffer and is FALSE
    // as well.
    const MoveCase cases[] = {
        {"next from inside", next_word, 1, "fo|o bar baz\n", "foo |bar baz\n", TRUE},
        {"next 2", next_word, 2, "fo|o bar baz\n", "foo bar |baz\n", TRUE},
        {"next over punctuation", next_word, 1, "a|b, (cd) e\n", "ab, (|cd) e\n", TRUE},
        {"next across line end", next_word, 1, "ab|c\n  def\n", "abc\n  |def\n", TRUE},
        {"next past last word", next_word, 1, "ab|c\n", "abc\n|", FALSE},
        {"next keeps underscore", next_word, 1, "f|oo_bar x\n", "foo_bar |x\n", TRUE},
        {"next negative", next_word, -1, "foo ba|r\n", "foo |bar\n", TRUE},
        {"next in empty buffer", next_word, 1, "|", "|", FALSE},
        {"end 2", end_of_word, 2, "fo|o bar baz\n", "foo bar| baz\n", TRUE},
        {"end across lines", end_of_word, 1, "abc|\n--de-\n", "abc\n--de|-\n", TRUE},
        {"end at buffer end", end_of_word, 1, "abc|\n", "abc\n|", FALSE},
        {"end negative", end_of_word, -1, "foo ba|r\n", "foo |bar\n", TRUE},
        {"previous", previous_word, 1, "foo, bar|\n", "foo, |bar\n", TRUE},
        {"previous 2", previous_word, 2, "foo, bar ba|z\n", "foo, |bar baz\n", TRUE},
        {"previous across line", previous_word, 1, "x foo\n  |bar\n", "x |foo\n  bar\n", TRUE},
        {"previous in first word", previous_word, 1, "fo|o bar\n", "|foo bar\n", FALSE},
        {"previous at start", previous_word, 1, "|foo\n", "|foo\n", FALSE},
        {"previous negative", previous_word, -1, "f|oo bar\n", "foo |bar\n", TRUE},
        {"previous from end of buffer", previous_word, 1, "a bc\n|", "a |bc\n", TRUE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        load(c.before);
        EXPECT_EQ(c.fn(FALSE, c.n), c.result);
        EXPECT_EQ(show(), c.after);
    }
}

TEST_F(WordTest, WordListReplacesTheDefaultRule)
{
    wlflag = 1;
    // Just the lower-case letters are marked. Digits, capitals and the underscore then separate
    // words, so from "|ab1C de" the motion passes "ab", skips "1C " and stops at "de".
    for (int c = 'a'; c <= 'z'; ++c)
        wordlist[c] = 1;
    EXPECT_FALSE(isinword('1'));
    EXPECT_FALSE(isinword('C'));
    EXPECT_FALSE(isinword('_'));
    load("|ab1C de\n");
    EXPECT_EQ(next_word(FALSE, 1), TRUE);
    EXPECT_EQ(show(), "ab1C |de\n");
    // With the flag off, the table is ignored although it is still filled.
    wlflag = 0;
    EXPECT_TRUE(isinword('C'));
    EXPECT_TRUE(isinword(0xe9));   // accented letter of the character tables
}

TEST_F(WordTest, CaseCommands)
{
    // The commands first skip to a word and leave point behind the last one changed. Capitalizing
    // starts at point, not at the start of the word: "he|LLO" becomes "heLlo". Count 0 succeeds
    // without a change, while a negative count is refused.
    const MoveCase cases[] = {
        {"upper", case_word_upper, 1, "|hello world\n", "HELLO| world\n", TRUE},
        {"upper 2", case_word_upper, 2, "|hello world\n", "HELLO WORLD|\n", TRUE},
        {"upper skips to word", case_word_upper, 1, "(|  a_1b)\n", "(  A_1B|)\n", TRUE},
        {"upper past the end", case_word_upper, 1, "abc |\n", "abc \n|", FALSE},
        {"lower", case_word_lower, 1, "  |HeLLo x\n", "  hello| x\n", TRUE},
        {"capitalize", case_word_capitalize, 1, "|hELLO\n", "Hello|\n", TRUE},
        {"capitalize 2", case_word_capitalize, 2, "|hELLO wORLD\n", "Hello World|\n", TRUE},
        {"capitalize mid-word", case_word_capitalize, 1, "he|LLO\n", "heLlo|\n", TRUE},
        {"count 0", case_word_upper, 0, "|abc\n", "|abc\n", TRUE},
        {"negative", case_word_lower, -1, "|ABC\n", "|ABC\n", FALSE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        load(c.before);
        EXPECT_EQ(c.fn(FALSE, c.n), c.result);
        EXPECT_EQ(show(), c.after);
        check_rings();
    }
}

TEST_F(WordTest, CaseChangeRecordsOldCharacters)
{
    load("x |abC\n");
    ASSERT_EQ(case_word_upper(FALSE, 1), TRUE);
    EXPECT_TRUE(curbp->flags & BF_CHANGED);
    // Newest first: b at offset 3, then a at offset 2; C was not changed.
    UndoRecord *rp = curbp->undo_head;
    ASSERT_NE(rp, nullptr);
    // Each changed character has a record of its own, holding the old character and its offset, so
    // undo can put it back.
    EXPECT_EQ(rp->type, UNDO_REPC);
    EXPECT_EQ(rp->data[0], 'b');
    EXPECT_EQ(rp->offset, 3);
    EXPECT_EQ(rp->count, 1);
    rp = rp->next;
    ASSERT_NE(rp, nullptr);
    EXPECT_EQ(rp->type, UNDO_REPC);
    EXPECT_EQ(rp->data[0], 'a');
    EXPECT_EQ(rp->offset, 2);
    // The list ends here, which shows that no record was made for C, already in upper case.
    EXPECT_EQ(rp->next, nullptr);
}

TEST_F(WordTest, ViewModeRefusesChanges)
{
    const CommandFn fns[] = {case_word_upper, case_word_lower, case_word_capitalize,
                             delete_next_word, delete_previous_word, fill_paragraph,
                             kill_paragraph};
    for (CommandFn fn : fns) {
        load("ab|c def\n");
        // View mode is set after the load and taken off again before the next one, so it covers
        // just the command under test.
        curbp->modes |= MODE_VIEW;
        EXPECT_EQ(fn(FALSE, 1), FALSE);
        EXPECT_STREQ(lastmesg, "[Key illegal in VIEW mode]");
        // The cast makes ~ work on an unsigned 32-bit value, so the other mode bits keep their
        // state.
        curbp->modes &= ~static_cast<std::uint32_t>(MODE_VIEW);
        EXPECT_EQ(buftext(curbp), "abc def");
        EXPECT_FALSE(curbp->flags & BF_CHANGED);
    }
}

// Like MoveCase, with the text expected in the kill buffer. Line ends appear there as "\r", not
// "\n".
struct DelCase {
    const char *name;
    CommandFn fn;
    int n;
    const char *before, *after, *killed;
    int result;
};

TEST_F(WordTest, DeleteWords)
{
    // Count 0 deletes to the end of the word; 1 also takes the blanks and line ends behind it, so
    // "fo|o  \n\n bar" kills "o", two blanks, two line ends and a blank. Punctuation behind the
    // last word stays, and so does the final line end of the buffer. Backward, blanks with no word
    // before them are left alone and the result is FALSE.
    const DelCase cases[] = {
        {"next 0 in a word", delete_next_word, 0, "fo|o bar\n", "fo| bar\n", "o", TRUE},
        {"next 1 takes blanks and line ends", delete_next_word, 1, "fo|o  \n\n bar\n",
         "fo|bar\n", "o  \r\r ", TRUE},
        {"next from blanks", delete_next_word, 1, "foo|  bar baz\n", "foo|baz\n", "  bar ", TRUE},
        {"next 2 stops at punctuation", delete_next_word, 2, "|a b, c\n", "|, c\n", "a b", TRUE},
        {"next keeps the last line end", delete_next_word, 1, "a |b  \n", "a |\n", "b  ", TRUE},
        {"next at buffer end", delete_next_word, 1, "foo|\n", "foo|\n", "", FALSE},
        {"next negative", delete_next_word, -1, "|foo\n", "|foo\n", "", FALSE},
        {"previous with blanks", delete_previous_word, 1, "foo  |\n", "|\n", "foo  ", TRUE},
        {"previous 2", delete_previous_word, 2, "x foo, bar|\n", "x |\n", "foo, bar", TRUE},
        {"previous across line", delete_previous_word, 1, "foo\n|bar\n", "|bar\n", "foo\r", TRUE},
        {"previous mid-word", delete_previous_word, 1, "a bc|de\n", "a |de\n", "bc", TRUE},
        {"previous at start", delete_previous_word, 1, "|foo\n", "|foo\n", "", FALSE},
        {"previous over blanks only", delete_previous_word, 1, "  |x\n", "  |x\n", "", FALSE},
        {"previous 0", delete_previous_word, 0, "foo|\n", "foo|\n", "", FALSE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        load(c.before);
        // The kill buffer is emptied and the flags cleared, so a kill can't be appended to text
        // from the case before, and a refused command must leave it empty.
        kdelete();
        lastflag = thisflag = 0;
        EXPECT_EQ(c.fn(FALSE, c.n), c.result);
        EXPECT_EQ(show(), c.after);
        EXPECT_EQ(killtext(), c.killed);
        check_rings();
    }
}

TEST_F(WordTest, ConsecutiveWordKillsShareOneEntry)
{
    load("one two| three\n");
    // The keys run through execute, as when typed, because joining kills depends on what the
    // previous command was. The first kills "two" backwards, the second adds " three" behind it,
    // giving "two three" in text order.
    execute(keycode("M-^H"), FALSE, 1);
    execute(keycode("M-D"), FALSE, 1);
    EXPECT_EQ(show(), "one |\n");
    EXPECT_EQ(killtext(), "two three");
    // A motion in between starts a new entry.
    load("a b| c\n");
    execute(keycode("M-^H"), FALSE, 1);
    execute(keycode("^F"), FALSE, 1);
    execute(keycode("M-D"), FALSE, 1);
    // The first key killed "b"; after the motion the entry holds only "c".
    EXPECT_EQ(killtext(), "c");
}

// ---- the wrap hook while typing

TEST_F(WordTest, TypingWrapsAtTheFillColumn)
{
    // The fill column is 10. In "aaaa bbbb cccc " the second blank comes at column 9 and is just
    // inserted; the third comes at column 14, so "cccc" moves to a new line, the blank before it
    // is dropped and the typed blank follows the word. A word with no blank before it can't be
    // moved, so the line ends behind it.
    struct Case {
        const char *name, *typed, *after;
    } const cases[] = {
        {"wraps the last word", "aaaa bbbb cccc ", "aaaa bbbb\ncccc |\n"},
        {"no space typed, no wrap", "aaaa bbbb cccc", "aaaa bbbb cccc|\n"},
        {"indent stays", "  aaaa bbbbbbbbb ", "  aaaa\nbbbbbbbbb |\n"},
        {"only one blank goes", "aaaa   bbbbbbbb ", "aaaa  \nbbbbbbbb |\n"},
        {"one long word is ended", "abcdefghijklmn ", "abcdefghijklmn\n |\n"},
        {"blank after blank", "aaaa bbbbb  ", "aaaa bbbbb\n |\n"},
    };
    fillcol = 10;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        load("|");
        // The mode is set on the loaded buffer before typing, because the hook runs only in wrap
        // mode, as NoWrapWithoutWrapMode shows.
        curbp->modes |= MODE_WRAP;
        typein(c.typed);
        EXPECT_EQ(show(), c.after);
        check_rings();
    }
}

TEST_F(WordTest, WrapResetsHorizontalScrollAndRefusesAtLineStart)
{
    fillcol = 10;
    load("aaaa bbbb cccc|\n");
    // The sideways scroll is set by hand. After the wrap point is near the start of a short line,
    // and a first column of 5 would hide the beginning of it.
    curwp->first_col = 5;
    EXPECT_EQ(wrap_word(FALSE, 1), TRUE);
    EXPECT_EQ(show(), "aaaa bbbb\ncccc|\n");
    EXPECT_EQ(curwp->first_col, 0);
    load("ab\n|cd\n");
    // At offset 0 there is no word before point to carry down, so the call fails and both lines
    // stay.
    EXPECT_EQ(wrap_word(FALSE, 1), FALSE);
    EXPECT_EQ(show(), "ab\n|cd\n");
}

TEST_F(WordTest, NoWrapWithoutWrapMode)
{
    fillcol = 10;
    load("aaaa bbbb cccc|\n");
    // The same line and typed blank break the line in the first case of
    // TypingWrapsAtTheFillColumn; here the line just grows.
    typein(" ");
    EXPECT_EQ(show(), "aaaa bbbb cccc |\n");
}

// ---- filling

struct FillCase {
    const char *name;
    int fillcol;
    const char *before, *after;
};

TEST_F(WordTest, FillParagraph)
{
    // A word moves down when it would pass the fill column. At 12, "aaa bbb ccc" is 11 long and "
    // ddd" would make 15, so "ddd" starts the next line, with point still between the same
    // letters. A word longer than the column gets a line to itself. An indented line begins a
    // paragraph, so "intro" stays apart. Two blanks after a period are kept, but a joined line end
    // becomes one blank.
    const FillCase cases[] = {
        {"long first line", 20,
         "|This is a long first line that goes past the fill column\nand a short one.\n\nNext.\n",
         "|This is a long first\nline that goes past\nthe fill column and\na short one.\n\nNext.\n"},
        {"indented paragraph", 20,
         "intro\n    Indented |start of a paragraph\nthat continues.\n",
         "intro\n    Indented |start\nof a paragraph that\ncontinues.\n"},
        {"followed by a blank line", 16,
         "one two three |four five six\n\nafter\n",
         "one two three\n|four five six\n\nafter\n"},
        {"long word alone", 20,
         "ab |abcdefghijklmnopqrstuvwxyz1234 cd\n",
         "ab\n|abcdefghijklmnopqrstuvwxyz1234\ncd\n"},
        {"two spaces after a period", 30,
         "|One.  Two three.\nFour.\n",
         "|One.  Two three. Four.\n"},
        {"point on the second line", 12,
         "aaa bbb\nccc d|dd eee\n",
         "aaa bbb ccc\nd|dd eee\n"},
        {"joined short lines", 72,
         "|a\nb\nc\n\nz\n",
         "|a b c\n\nz\n"},
        {"point before the paragraph", 10,
         "x\n|\naa bb cc dd\n",
         "x\n\naa bb cc\ndd\n|"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fillcol = c.fillcol;
        load(c.before);
        EXPECT_EQ(fill_paragraph(FALSE, 1), TRUE);
        EXPECT_EQ(show(), c.after);
        check_rings();
    }
}

TEST_F(WordTest, FilledLinesFitTheFillColumn)
{
    fillcol = 20;
    load("|the quick brown fox jumps over the lazy dog and the cat sat on a mat\n");
    ASSERT_EQ(fill_paragraph(FALSE, 1), TRUE);
    int lines = 0;
    for (Line *lp = curbp->header->next; lp != curbp->header; lp = lp->next, ++lines)
        EXPECT_LE(lp->length, 20);
    // The text gives lines of 19, 19, 19 and 8 characters. The count matters because breaking too
    // early would also keep each line within 20.
    EXPECT_EQ(lines, 4);
}

TEST_F(WordTest, FillRecordsTheOldTextForUndo)
{
    fillcol = 10;
    load("keep\n\naa bb|\ncc dd ee\n\nz\n");
    ASSERT_EQ(fill_paragraph(FALSE, 1), TRUE);
    EXPECT_EQ(show(), "keep\n\naa bb| cc\ndd ee\n\nz\n");
    // Newest first: the final line break, the inserted text, the removed lines.
    UndoRecord *rp = curbp->undo_head;
    ASSERT_NE(rp, nullptr);
    // Undo reads from the newest record, so this order takes out the line break and the new text
    // before it puts the old lines back.
    EXPECT_EQ(rp->type, UNDO_INSC);
    rp = rp->next;
    ASSERT_NE(rp, nullptr);
    EXPECT_EQ(rp->type, UNDO_ISTR);
    // The inserted text is "aa bb cc", a line break and "dd ee": 8 + 1 + 5 = 14. The break after
    // "dd ee" is the separate record above.
    EXPECT_EQ(rp->count, 14);
    EXPECT_EQ(rp->line, 3);
    rp = rp->next;
    ASSERT_NE(rp, nullptr);
    EXPECT_EQ(rp->type, UNDO_DSTR);
    EXPECT_EQ(rp->line, 3);
    EXPECT_EQ(rp->offset, 0);
    EXPECT_STREQ(reinterpret_cast<const char *>(rp->data), "aa bb\rcc dd ee\r");
}

TEST_F(WordTest, FillAtTheBufferEndAddsNoLine)
{
    fillcol = 10;
    load("aa bb cc| dd\n");
    ASSERT_EQ(fill_paragraph(FALSE, 1), TRUE);
    EXPECT_EQ(show(), "aa bb cc|\ndd\n");
    UndoRecord *rp = curbp->undo_head;
    // Only the record of the removed text matters here, so newer ones are passed over.
    while (rp && rp->type != UNDO_DSTR)
        rp = rp->next;
    ASSERT_NE(rp, nullptr);
    // The paragraph is the last text in the buffer, so its line end isn't removed and the record
    // has no closing "\r", unlike in the test above.
    EXPECT_STREQ(reinterpret_cast<const char *>(rp->data), "aa bb cc dd");
}

TEST_F(WordTest, FillEdgeCases)
{
    fillcol = 0;
    load("|a b\n");
    // A fill column of 0 means none is set, so the command refuses and leaves the text alone.
    EXPECT_EQ(fill_paragraph(FALSE, 1), FALSE);
    EXPECT_STREQ(lastmesg, "No fill column set");
    EXPECT_EQ(show(), "|a b\n");

    fillcol = 10;
    load("|");
    // With nothing to fill, the command succeeds and changes nothing; the same holds for the line
    // of punctuation below.
    EXPECT_EQ(fill_paragraph(FALSE, 1), TRUE);
    EXPECT_EQ(show(), "|");

    load("--- |...\n\n");   // no word characters at all
    EXPECT_EQ(fill_paragraph(FALSE, 1), TRUE);
    EXPECT_EQ(show(), "--- |...\n\n");

    // A literal carriage return inside a line is text, not a line break.
    load("|a\rb c\n");
    // Kill and undo text write a line end as "\r", so the fill must not take this character for
    // one and split or join the text there.
    EXPECT_EQ(fill_paragraph(FALSE, 1), TRUE);
    EXPECT_EQ(show(), "|a\rb c\n");
}

TEST_F(WordTest, FillOutOfMemoryLeavesTheParagraph)
{
    fillcol = 10;
    load("|aa bb cc dd ee\n");
    alloc_budget = 0;
    // The failed allocation must come before the old text is removed, or the paragraph would be
    // lost; the check below compares text and point.
    EXPECT_EQ(fill_paragraph(FALSE, 1), FALSE);
    alloc_budget = -1;
    EXPECT_STREQ(lastmesg, "%Out of memory");
    EXPECT_EQ(show(), "|aa bb cc dd ee\n");
}

// ---- killing paragraphs

TEST_F(WordTest, KillParagraph)
{
    load("aaa |bbb\nccc\n\nddd\n");
    lastflag = 0;
    // Point is inside the first line, yet the kill starts at the beginning of the paragraph and
    // runs through the blank line behind it. That gives three line ends: after "bbb", after "ccc"
    // and for the blank line.
    EXPECT_EQ(kill_paragraph(FALSE, 1), TRUE);
    EXPECT_EQ(show(), "|ddd\n");
    EXPECT_EQ(killtext(), "aaa bbb\rccc\r\r");
    EXPECT_EQ(curwp->mark_line[0], curwp->point_line);   // mark 0 replaced
    check_rings();
}

TEST_F(WordTest, KillParagraphTwiceAppends)
{
    load("|p1\n\np2\n\np3\n");
    // As with the word kills, two kills in a row through execute share one entry, in text order.
    execute(keycode("M-^W"), FALSE, 1);
    execute(keycode("M-^W"), FALSE, 1);
    EXPECT_EQ(show(), "|p3\n");
    EXPECT_EQ(killtext(), "p1\r\rp2\r\r");
}

TEST_F(WordTest, KillParagraphCounts)
{
    load("|a\n\nb\n");
    // Count 0 succeeds and does nothing; a negative count fails and also leaves the text alone.
    EXPECT_EQ(kill_paragraph(FALSE, 0), TRUE);
    EXPECT_EQ(show(), "|a\n\nb\n");
    EXPECT_EQ(kill_paragraph(FALSE, -3), FALSE);
    EXPECT_EQ(show(), "|a\n\nb\n");
    // More paragraphs asked for than there are: ends, with the buffer empty.
    EXPECT_EQ(kill_paragraph(FALSE, 50), TRUE);
    EXPECT_EQ(buftext(curbp), "");
    check_rings();
}

// ---- counting words

TEST_F(WordTest, CountWords)
{
    // The region runs between mark 0 and point, in either order. Its length counts blanks and each
    // line end: 11 + 1 + 3 = 15 characters for 4 words gives 3.75. The underscore separates words
    // here, although next_word treats it as part of one. An empty region must report 0.00 and not
    // divide by its zero words.
    struct Case {
        const char *name, *text;
        int mline, moff;   // mark 0
        const char *msg;
    } const cases[] = {
        {"underscore splits", "|foo_bar baz\nqux\n", 1, 3,
         "Words 4 Chars 15 Lines 2 Avg chars/word 3.75"},
        {"mark before point", "foo_bar baz\nqux|\n", 0, 0,
         "Words 4 Chars 15 Lines 2 Avg chars/word 3.75"},
        {"two lines", "|one\ntwo\n", 1, 3, "Words 2 Chars 7 Lines 2 Avg chars/word 3.50"},
        {"empty region", "ab|c\n", 0, 2, "Words 0 Chars 0 Lines 1 Avg chars/word 0.00"},
        {"same line", "a b, c d|\n", 0, 2, "Words 3 Chars 6 Lines 1 Avg chars/word 2.00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        load(c.text);
        setmark(c.mline, c.moff);
        EXPECT_EQ(count_words(FALSE, 1), TRUE);
        EXPECT_STREQ(lastmesg, c.msg);
    }
    // The last case set a mark, and this load drops it again, so there is no region to count.
    load("abc|\n");
    EXPECT_EQ(count_words(FALSE, 1), FALSE);
    EXPECT_STREQ(lastmesg, "No mark set in this window");
}

} // namespace
