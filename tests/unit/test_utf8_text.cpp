// Text in UTF-8 mode: the case forms of characters, word characters and
// word commands, case changes of words and regions, the language's case
// functions, case-folded search both ways, MAGIC classes over code points,
// replacement and incremental search; and the same commands in byte mode.
#include "text_fixture.h"

#include "command/bind.h"
#include "command/commands.h"
#include "edit/edit.h"
#include "language/language.h"
#include "search/search.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

namespace {

// Runs editor commands, language functions and searches on small buffers and compares the
// resulting text, in which "|" stands for point. Each test loads a text, sets any modes or queued
// keys, runs a command and then looks at the buffer, the message line or the match globals. The
// fixture sets the locale and the utf8 flag before it builds the editor, and resets the search,
// fill and word-list globals so that no test sees another's state. A derived fixture runs the same
// commands with the flag off, to pin down what byte mode does with the same bytes.
struct U8Text : ::testing::Test {
    bool mode = true;        // the fixture's utf8 setting
    void SetUp() override
    {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        utf8 = mode;
        editor_setup();
        varinit();
        pat[0] = tap[0] = rpat[0] = 0;
        mcclear();
        rmcclear();
        searchpnt = 0;
        lastflag = thisflag = 0;
        fillcol = 72;
        wlflag = 0;
        std::memset(wordlist, 0, sizeof wordlist);
    }
    // The editor is torn down while utf8 still has the value it was set up with; the flag and the
    // locale go back last.
    void TearDown() override
    {
        mcclear();
        rmcclear();
        wlflag = 0;
        fillcol = 72;
        editor_teardown();
        utf8 = false;
        std::setlocale(LC_CTYPE, "C");
    }
    // Bits are set first and cleared second, so a bit given in both arguments ends up clear. Only
    // the current buffer is changed.
    void modes(int on, int off = 0)
    {
        curbp->modes |= on;
        curbp->modes &= ~off;
    }
};

// The constructor runs before SetUp, which copies mode into utf8, so setting it here is enough to
// run the whole setup in byte mode.
struct ByteText : U8Text {
    ByteText() { mode = false; }
};

// ---- case forms

TEST_F(U8Text, CaseFormsOfCharacters)
{
    struct Case {
        const char *name, *text, *upper, *lower;
    } cases[] = {
        {"ascii", "Hello, World 42", "HELLO, WORLD 42", "hello, world 42"},
        {"latin", "naïve École ÿ", "NAÏVE ÉCOLE Ÿ", "naïve école ÿ"},
        {"greek", "Σοφία ΑΒΓ ς", "ΣΟΦΊΑ ΑΒΓ Σ", "σοφία αβγ ς"},
        {"cyrillic", "Привет МИР ё", "ПРИВЕТ МИР Ё", "привет мир ё"},
        {"cjk and emoji keep", "日本語 😀", "日本語 😀", "日本語 😀"},
        {"dotless i shrinks", "ı", "I", "ı"},
        {"long s shrinks", "ſ", "S", "ſ"},
        {"kelvin sign shrinks", "\u212a", "\u212a", "k"},
        {"turned a grows", "ɐ", "Ɐ", "ɐ"},
        {"a with stroke", "ⱥȺ", "ȺȺ", "ⱥⱥ"},
        {"lone bytes by the tables", "\xe9x\xc9", "\xc9X\xc9", "\xe9x\xe9"},
        // 0xE3 lower-cased from 0xC3 would not start a sequence with 0xA9
        // either way; 0xE9 upper-cased to 0xC9 would, so it stays.
        {"lone byte that would join", "\xe9\xa9", "\xe9\xa9", "\xe9\xa9"},
    };
    // Both forms are made from the original text, not one from the other, since the way back can
    // differ: ς becomes Σ in upper case but stays ς in lower case. Lengths may change too: ı goes
    // from two bytes to one, ɐ from two to three.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char out[NFILEN];
        u8strcase(c.text, out, sizeof out, CASE_UPPER);
        EXPECT_EQ(std::string(out), c.upper);
        u8strcase(c.text, out, sizeof out, CASE_LOWER);
        EXPECT_EQ(std::string(out), c.lower);
    }
}

TEST_F(U8Text, CaseStringIsCutBeforeACharacterThatDoesNotFit)
{
    // Four bytes hold one three-byte Ɐ and the terminator. A second one would need seven, so it is
    // left out whole, and the result is the number of bytes written without the terminator.
    char out[4];
    EXPECT_EQ(u8strcase("ɐɐ", out, sizeof out, CASE_UPPER), 3u);   // one 3-byte Ɐ
    EXPECT_STREQ(out, "Ɐ");
}

TEST_F(U8Text, FoldingForSearch)
{
    // Only equality of the two folded values matters, not which value they fold to. σ and ς are
    // each paired with Σ, so all three must meet in one value.
    const char *same[][2] = {{"a", "A"}, {"é", "É"}, {"σ", "Σ"}, {"ς", "Σ"}, {"ß", "ẞ"},
                             {"\u212a", "k"}, {"я", "Я"}, {"ſ", "s"}};
    for (auto &p : same) {
        SCOPED_TRACE(std::string(p[0]) + p[1]);
        std::int32_t a, b;
        u8decode(reinterpret_cast<const unsigned char *>(p[0]), 4, &a);
        u8decode(reinterpret_cast<const unsigned char *>(p[1]), 4, &b);
        EXPECT_EQ(cpfold(a), cpfold(b));
    }
    EXPECT_NE(cpfold(0xe9), cpfold(U8_LONE + 0xe9));    // é is not the byte E9
    // Folding joins the cases of a letter, not its accented and plain forms.
    EXPECT_NE(cpfold('e'), cpfold(0xe9));
}

TEST_F(U8Text, LanguageCaseFunctions)
{
    EXPECT_EQ(eval("&upper \"naïve ſ\""), "NAÏVE S");
    EXPECT_EQ(eval("&lower \"ÉCOLE ΣΟΦΙΑ\""), "école σοφια");
    EXPECT_EQ(eval("&length \"é\""), "2");     // string functions count bytes
}

TEST_F(ByteText, LanguageCaseFunctionsGoByBytes)
{
    // The Latin-1 tables see the bytes of "é" (C3 A9): only C3 is a letter
    // and it is upper case already.
    EXPECT_EQ(eval("&upper \"é\""), "é");
    // Given alone, the lead byte is treated as the letter Ã of Latin-1 and becomes E3, with no
    // regard to whether it starts a sequence.
    EXPECT_EQ(eval("&lower \"\xc3\""), "\xe3");
}

// ---- words

TEST_F(U8Text, WordCommandsTakeLettersBeyondAscii)
{
    struct Case {
        const char *name;
        CommandFn fn;
        int n;
        const char *before, *after;
    } cases[] = {
        {"next over naïve", next_word, 1, "|naïve café\n", "naïve |café\n"},
        {"next over greek", next_word, 1, "|σοφία, ναι\n", "σοφία, |ναι\n"},
        {"next over cjk", next_word, 1, "|日本語 😀 x\n", "日本語 😀 |x\n"},
        {"end of word", end_of_word, 2, "|naïve café.\n", "naïve café|.\n"},
        {"previous", previous_word, 1, "naïve café|\n", "naïve |café\n"},
        {"previous over a word with ï", previous_word, 1, "x naïve|\n", "x |naïve\n"},
        {"combining mark inside", next_word, 1, "|cafe\u0301 x\n", "cafe\u0301 |x\n"},
        {"lone letter byte", next_word, 1, "|caf\xe9 x\n", "caf\xe9 |x\n"},
    };
    // Only the place where point lands is checked, not the commands' results. In the cjk row the
    // emoji is no word character, so point passes over it and stops at "x".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(c.before);
        c.fn(FALSE, c.n);
        EXPECT_EQ(show(), c.after);
    }
}

TEST_F(U8Text, WordDeletionCountsBytes)
{
    load("|naïve café x\n");
    ASSERT_EQ(delete_next_word(FALSE, 1), TRUE);
    EXPECT_EQ(show(), "|café x\n");
    // The blank after the word goes with it: six characters, but seven bytes, must reach the kill
    // buffer.
    EXPECT_EQ(killtext(), "naïve ");
    load("ab naïve  café|\n");
    // Clearing lastflag keeps this deletion from counting as a continuation of the one before,
    // whose text would otherwise stay in the kill buffer.
    lastflag = 0;
    ASSERT_EQ(delete_previous_word(FALSE, 2), TRUE);
    EXPECT_EQ(show(), "ab |\n");
    EXPECT_EQ(killtext(), "naïve  café");
    check_rings();
}

TEST_F(U8Text, WordListMarksBytesOfCharacters)
{
    wlflag = 1;
    // The list is indexed by byte, so this loop marks C3 and A9 separately, and a character
    // belongs to a word only if its bytes are all marked.
    for (const char *p = "abcé"; *p; ++p)
        wordlist[static_cast<unsigned char>(*p)] = 1;
    load("|abé ï cé x\n");
    next_word(FALSE, 1);
    EXPECT_EQ(show(), "abé ï |cé x\n");    // ï (C3 AF): AF is not listed
    // With no further word to reach, the command returns FALSE but has still moved point to the
    // end of the buffer.
    EXPECT_EQ(next_word(FALSE, 1), FALSE);  // nor x
    EXPECT_EQ(show(), "abé ï cé x\n|");
}

TEST_F(U8Text, CountWordsCountsCharacters)
{
    // The average divides all 16 characters, blank and newline included, by the 4 words; the
    // letters alone would give 3.25.
    load("|naïve café\n日本語 x\n");
    setmark(1, 11);     // the end of the second line
    ASSERT_EQ(count_words(FALSE, 1), TRUE);
    // naïve, café, 日本語, x in 10 + 1 + 5 characters (24 bytes).
    EXPECT_EQ(std::string(lastmesg), "Words 4 Chars 16 Lines 2 Avg chars/word 4.00");
    // A combining mark stays in its word.
    load("|cafe\u0301s x\n");
    // The combining mark takes two bytes, so the eight characters end at offset 9. It counts as a
    // character of its own but does not split the word.
    setmark(0, 9);
    ASSERT_EQ(count_words(FALSE, 1), TRUE);
    EXPECT_EQ(std::string(lastmesg), "Words 2 Chars 8 Lines 1 Avg chars/word 4.00");
}

TEST_F(U8Text, CaseWordCommands)
{
    struct Case {
        const char *name;
        CommandFn fn;
        int n;
        const char *before, *after;
    } cases[] = {
        {"upper", case_word_upper, 1, "|naïve x\n", "NAÏVE| x\n"},
        {"lower", case_word_lower, 1, "|ÉCOLE x\n", "école| x\n"},
        {"capitalize", case_word_capitalize, 2, "|éCOLE ÿES\n", "École Ÿes|\n"},
        {"greek", case_word_upper, 1, "|σοφία\n", "ΣΟΦΊΑ|\n"},
        {"cyrillic", case_word_lower, 1, "|ПРИВЕТ\n", "привет|\n"},
        {"shorter form", case_word_upper, 1, "|ıſa b\n", "ISA| b\n"},
        {"longer form", case_word_upper, 1, "|ɐɐ b\n", "ⱯⱯ| b\n"},
        {"kelvin sign", case_word_lower, 1, "|\u212aM b\n", "km| b\n"},
    };
    // Point must land after the converted word even when its length changes: "ıſa" shrinks from
    // five bytes to three and "ɐɐ" grows from four to six.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(c.before);
        ASSERT_EQ(c.fn(FALSE, c.n), TRUE);
        EXPECT_EQ(show(), c.after);
        check_rings();
        // Undo gives back exactly the bytes.
        while (curbp->undo_head)
            undo_op();
        // The expected text is the loaded one without its point mark. A newline is added to the
        // buffer's text because buftext leaves out the last one.
        std::string was = c.before;
        was.erase(was.find('|'), 1);
        EXPECT_EQ(buftext(curbp) + "\n", was);
    }
}

TEST_F(U8Text, CaseRegionWithLengthChangesKeepsPointAndMark)
{
    // The region runs from mark 0 at the start to point after the
    // second line's "ɐ"; mark 1 is on "b" (after 1+2+2+1+2 bytes).
    load("xıſ ɐb ɐ\nɐ| y\n");
    setmark(0, 0);
    curwp->mark_line[1] = curbp->header->next;
    curwp->mark_offset[1] = 8;
    ASSERT_EQ(case_region_upper(FALSE, 1), TRUE);
    // The first line has both shrinking and growing letters, so a position after them has to be
    // shifted by the sum of the changes before it, here 1 + 1 bytes less and 1 more.
    EXPECT_EQ(buftext(curbp), "XIS ⱯB Ɐ\nⱯ y");
    // Point stays after the last letter, now three bytes long.
    EXPECT_EQ(show(), "XIS ⱯB Ɐ\nⱯ| y\n");
    // Mark 0 lies before every changed character and must not move.
    EXPECT_EQ(curwp->mark_line[0], curbp->header->next);
    EXPECT_EQ(curwp->mark_offset[0], 0);
    // Mark 1 stays on "B", after 1+1+1+1+3 bytes.
    EXPECT_EQ(curwp->mark_offset[1], 7);
    EXPECT_EQ(lgetc(curwp->mark_line[1], 7), 'B');
    check_rings();
    ASSERT_EQ(case_region_lower(FALSE, 1), TRUE);
    EXPECT_EQ(buftext(curbp), "xis ɐb ɐ\nɐ y");
    while (curbp->undo_head)
        undo_op();
    EXPECT_EQ(buftext(curbp), "xıſ ɐb ɐ\nɐ y");
}

TEST_F(ByteText, WordAndCaseCommandsGoByBytes)
{
    load("|naïve x\n");
    ASSERT_EQ(case_word_upper(FALSE, 1), TRUE);
    // C3 is a letter of the tables, AF is not: the word ends inside "ï".
    EXPECT_EQ(show(), "NA\xc3|\xafve x\n");
    load("|ÉCOLE\n");
    ASSERT_EQ(case_word_lower(FALSE, 1), TRUE);
    // C3 becomes E3 and 89, no letter in the tables, ends the word, so "COLE" is not reached.
    EXPECT_EQ(show(), "\xe3|\x89" "COLE\n");
}

// ---- fill

TEST_F(U8Text, FillCountsDisplayColumns)
{
    // Two words and a blank take 9 columns, and a third would make 14. Counted in bytes, two words
    // would already be 13 and each would get a line of its own.
    fillcol = 10;
    // Each "日本" is 4 columns but 6 bytes: three fit on a 10-column line
    // only as two.
    load("|日本 日本 日本 日本\n");
    ASSERT_EQ(fill_paragraph(FALSE, 1), TRUE);
    EXPECT_EQ(buftext(curbp), "日本 日本\n日本 日本");
    // "naïve café" is 10 columns but 12 bytes, so it stays on one line only if columns are
    // counted.
    fillcol = 11;
    load("|naïve café naïve\n");
    ASSERT_EQ(fill_paragraph(FALSE, 1), TRUE);
    EXPECT_EQ(buftext(curbp), "naïve café\nnaïve");
}

TEST_F(U8Text, FillKeepsPointOnItsCharacter)
{
    fillcol = 10;
    // Both lines are 9 columns wide and break the same way again, so the text stays as it was and
    // only a misplaced point can make the test fail. Point is at byte 3 of the second line, after
    // one whole character.
    load("日本 日本\n日|本 日本\n");
    ASSERT_EQ(fill_paragraph(FALSE, 1), TRUE);
    EXPECT_EQ(show(), "日本 日本\n日|本 日本\n");
}

// ---- search

struct FoldCase {
    const char *name, *text, *pattern;
    int dir;
    bool exactmode;
    int result;
    // The text patmatch must hold after the hunt, with a line break as \r, or nullptr when nothing
    // is to be found.
    const char *match;
};

TEST_F(U8Text, FoldedSearchBothDirections)
{
    const FoldCase cases[] = {
        {"upper finds lower", "un café noir", "CAFÉ", FORWARD, false, TRUE, "café"},
        {"lower finds upper", "UN CAFÉ", "café", FORWARD, false, TRUE, "CAFÉ"},
        {"backward", "café x CAFÉ y", "CAFÉ", REVERSE, false, TRUE, "CAFÉ"},
        {"backward finds lower", "café x", "CAFÉ", REVERSE, false, TRUE, "café"},
        {"exact refuses", "un café", "CAFÉ", FORWARD, true, FALSE, nullptr},
        {"exact finds", "un CAFÉ", "CAFÉ", REVERSE, true, TRUE, "CAFÉ"},
        {"greek sigma", "ΣΟΦΟΣ", "σοφος", FORWARD, false, TRUE, "ΣΟΦΟΣ"},
        {"cyrillic", "привет МИР", "мир", REVERSE, false, TRUE, "МИР"},
        {"sharp s", "GROẞ", "groß", FORWARD, false, TRUE, "GROẞ"},
        {"other byte length", "a k x", "\u212a x", FORWARD, false, TRUE, "k x"},
        {"other byte length back", "\u212a x", "\u212a X", REVERSE, false, TRUE, "\u212a x"},
        {"across lines", "é\nÉ", "É\rÉ", FORWARD, false, TRUE, "é\rÉ"},
        // A byte-wise fold would turn E3 into C3 and match "é" (C3 A9)
        // inside the character E3 A9 80.
        {"no match inside a character", "\xe3\xa9\x80", "é", FORWARD, false, FALSE, nullptr},
        {"no match inside a character back", "\xe3\xa9\x80", "é", REVERSE, false, FALSE, nullptr},
        {"lone byte only matches itself", "é \xe9", "\xe9", FORWARD, false, TRUE, "\xe9"},
        {"exact lone byte not inside é", "é", "\xa9", FORWARD, true, FALSE, nullptr},
        {"ascii in utf8 mode", "naïve Café", "CAF", REVERSE, false, TRUE, "Caf"},
    };
    for (const FoldCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string t = c.text;
        // Line breaks are handed to linstr as \r, the same byte that stands for one in patterns
        // and in the reported match.
        for (char &ch : t)
            if (ch == '\n')
                ch = '\r';
        load("|");
        linstr(t.c_str());
        // Inserting leaves point away from the start, so each direction gets its own starting
        // place: the first line's beginning, or the last line's end. The lines form a ring through
        // the header, so header->prev is the last line.
        if (c.dir == FORWARD) {
            curwp->point_line = curbp->header->next;
            curwp->point_offset = 0;
        } else {
            curwp->point_line = curbp->header->prev;
            curwp->point_offset = curwp->point_line->length;
        }
        // EXACT is either set or cleared in each case, so the setting of the row before cannot
        // carry over.
        modes(c.exactmode ? MODE_EXACT : 0, c.exactmode ? 0 : MODE_EXACT);
        hunt_init_pattern(c.pattern);
        int s = c.dir == FORWARD ? hunt_forward(FALSE, 1) : hunt_backward(FALSE, 1);
        EXPECT_EQ(s, c.result);
        if (c.match) {
            ASSERT_NE(patmatch, nullptr);
            EXPECT_STREQ(patmatch, c.match);
            // The length is that of the text found, not of the pattern: the Kelvin sign followed
            // by " x" is five bytes long but matches the three bytes "k x".
            EXPECT_EQ(matchlen, static_cast<int>(std::strlen(c.match)));
        }
    }
}

TEST_F(U8Text, FoldedSearchStepsOverWholeCharacters)
{
    load("|éé éé\n");
    hunt_init_pattern("ÉÉ");
    // A forward hunt leaves point after the match and a backward one before it, so two matches
    // each way cross the whole line. A step that ended inside an é would put point elsewhere.
    ASSERT_EQ(hunt_forward(TRUE, 2), TRUE);
    EXPECT_EQ(show(), "éé éé|\n");
    ASSERT_EQ(hunt_backward(TRUE, 2), TRUE);
    EXPECT_EQ(show(), "|éé éé\n");
}

TEST_F(ByteText, FoldedSearchGoesByBytes)
{
    // É is C3 89 and é is C3 A9. The lead bytes agree, but 89 and A9 do not fold together, so
    // bytewise the words differ.
    load("|un café\n");
    hunt_init_pattern("CAFÉ");
    EXPECT_EQ(hunt_forward(FALSE, 1), FALSE);
    load("|\xe3\xa9\x80\n");
    hunt_init_pattern("é");
    EXPECT_EQ(hunt_forward(FALSE, 1), TRUE);    // the Latin-1 tables fold E3 to C3
}

struct MagicCase {
    const char *name, *text, *pattern;
    int result;
    // The text expected from both directions, or nullptr where the pattern must not match.
    const char *match;
};

TEST_F(U8Text, MagicPatternsTakeCharacters)
{
    // Classes compare code points: [à-ÿ] spans E0 to FF, so it takes à, é and ÿ but neither x nor
    // z. A closure gives back whole characters: in "éééé" the star of "é*éé$" takes all four, then
    // returns two, which are four bytes.
    const MagicCase cases[] = {
        {"dot takes a character", "aéc", "a.c", TRUE, "aéc"},
        {"dot takes a wide one", "x日y", "x.y", TRUE, "x日y"},
        {"dot takes a lone byte", "x\xe9y", "x.y", TRUE, "x\xe9y"},
        {"dots count characters", "日本語!", "^...!", TRUE, "日本語!"},
        {"range of code points", "xàéÿz", "[à-ÿ]+", TRUE, "àéÿ"},
        {"range leaves ascii", "abc", "[à-ÿ]", FALSE, nullptr},
        {"range beyond latin-1", "aσb", "[α-ω]", TRUE, "σ"},
        {"class folds case", "É", "[é]", TRUE, "É"},
        {"class range folds", "ΣΟΦ", "[α-ω]+", TRUE, "ΣΟΦ"},
        {"negated class", "éée", "[^é]", TRUE, "e"},
        {"negated class folds", "Ée", "[^é]", TRUE, "e"},
        {"negated takes a character", "éx", "[^a]x", TRUE, "éx"},
        {"closure on a character", "aéééb", "aé*b", TRUE, "aéééb"},
        {"closure after a run", "xyéé", "xyé+", TRUE, "xyéé"},
        {"closure backs off by characters", "éééé", "é*éé$", TRUE, "éééé"},
        {"literal folds", "CAFÉ", "caf.", TRUE, "CAFÉ"},
        {"leading literal folds", "un CAFÉ", "café$", TRUE, "CAFÉ"},
        {"group", "naïve", "\\(na.\\)ve", TRUE, "naïve"},
        {"word boundaries", "ab naïve cd", "\\<na[^ ]*\\>", TRUE, "naïve"},
        {"no boundary inside", "ïnaïve", "\\<naïve", FALSE, nullptr},
        // Before its mark "e" does not end a word, or "." would take the mark.
        {"a mark stays in its word", "cafe\u0301 xe!", "e\\>.", TRUE, "e!"},
        {"mark ends with its word", "cafe\u0301 x", "e\u0301\\>", TRUE, "e\u0301"},
        {"escaped character", "é", "\\é", TRUE, "é"},
    };
    for (const MagicCase &c : cases) {
        SCOPED_TRACE(c.name);
        load("|");
        linstr(c.text);
        curwp->point_line = curbp->header->next;
        curwp->point_offset = 0;
        // EXACT is cleared because several rows depend on folding, such as "[é]" finding "É".
        modes(MODE_MAGIC, MODE_EXACT);
        // The pattern is put into pat by hand, so setjtable and mcstr have to follow before the
        // hunt, and again for each row, to work from the new pattern.
        bytecopy(pat, c.pattern, NPAT - 1);
        setjtable();
        ASSERT_EQ(mcstr(), TRUE);
        EXPECT_EQ(hunt_forward(FALSE, 1), c.result);
        if (c.match) {
            ASSERT_NE(patmatch, nullptr);
            EXPECT_STREQ(patmatch, c.match);
        }
        // Backward finds the same match from the end.
        curwp->point_line = curbp->header->next;
        // From the end, a closure could settle for its last character. The backward hunt must
        // still report the whole run, as in "[à-ÿ]+", which gives "àéÿ" and not just "ÿ".
        curwp->point_offset = curwp->point_line->length;
        EXPECT_EQ(hunt_backward(FALSE, 1), c.result);
        if (c.match && c.result == TRUE) {
            ASSERT_NE(patmatch, nullptr);
            EXPECT_STREQ(patmatch, c.match);
        }
    }
}

TEST_F(U8Text, MagicGroupsOfCharacters)
{
    load("|日本語ab\n");
    modes(MODE_MAGIC);
    // The first group is greedy: it takes the whole line, then gives back one character so that
    // the second, which needs at least one letter, gets "b".
    bytecopy(pat, "\\(.+\\)\\([a-z]+\\)", NPAT - 1);
    setjtable();
    ASSERT_EQ(mcstr(), TRUE);
    ASSERT_EQ(hunt_forward(FALSE, 1), TRUE);
    EXPECT_STREQ(grpmatch[1], "日本語a");
    EXPECT_STREQ(grpmatch[2], "b");
}

TEST_F(U8Text, ReplaceKeepsTextWellFormed)
{
    load("|café CAFÉ caffè\n");
    // The answers are queued before the command that asks for them, each ended by an escape: first
    // the pattern, then the replacement. The è of "caffè" is another letter and must stay, hence
    // two substitutions.
    keys("É\x1b" "E\x1b");
    ASSERT_EQ(replace_string(FALSE, 1), TRUE);
    EXPECT_EQ(std::string(lastmesg), "2 substitutions");
    EXPECT_EQ(buftext(curbp), "cafE CAFE caffè");
    // A MAGIC class over every character but the blank.
    load("|日本語 x\n");
    modes(MODE_MAGIC);
    keys("[^ ]\x1b" "-\x1b");
    ASSERT_EQ(replace_string(FALSE, 1), TRUE);
    // Each three-byte character gives one dash. A class that took single bytes would give nine.
    EXPECT_EQ(buftext(curbp), "--- -");
    check_rings();
}

TEST_F(U8Text, QueryReplaceNoStepsOverACharacter)
{
    load("|éé\n");
    // "n" moves one character on; the next attempt starts at a character.
    keys("é\x1b" "x\x1b" "n" "y");
    // query_replace_string is entered as a fresh command, without a flag left from an earlier one.
    lastflag = 0;
    int s = query_replace_string(FALSE, 1);
    EXPECT_EQ(s, TRUE);
    // The "n" leaves the first é and moves point on by its two bytes, so the "y" applies to the
    // second é as a whole.
    EXPECT_EQ(buftext(curbp), "éx");
}

TEST_F(U8Text, IncrementalSearchFoldsCharacters)
{
    load("|un café noir\nCAFÉ\n");
    // "CAFÉ" typed byte by byte, then the terminator.
    keys("CAF\xc3\x89\x1b");
    ASSERT_EQ(isearch(FORWARD), TRUE);
    EXPECT_EQ(show(), "un café| noir\nCAFÉ\n");
    // After C3 alone the typed É is only half there. That moment must not count as a failed
    // search, which would ring the bell.
    EXPECT_EQ(fake->beeps, 0);
    // Search again from there finds the upper-case one.
    keys("\x13\x1b");
    ASSERT_EQ(isearch(FORWARD), TRUE);
    EXPECT_EQ(show(), "un café noir\nCAFÉ|\n");
    // Backward, for one character.
    keys("\xc3\xa9\x1b");
    ASSERT_EQ(isearch(REVERSE), TRUE);
    EXPECT_EQ(show(), "un café noir\nCAF|É\n");
}

} // namespace
