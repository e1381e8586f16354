// UTF-8 mode in the smaller places: the query-replace question, &sindex
// with case folding, the tag word at point, abbreviations typed after or
// made of letters beyond ASCII, and the incremental-search echo; each
// beside the same case in byte mode.
#include "text_fixture.h"

#include "command/bind.h"
#include "command/commands.h"
#include "command/keyboard.h"
#include "display/term.h"
#include "edit/edit.h"
#include "files/files.h"
#include "language/language.h"
#include "search/search.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

struct U8More : ::testing::Test {
    bool mode = true;
    void SetUp() override
    {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        utf8 = mode;
        editor_setup();
        varinit();
        ab_init();
        pat[0] = tap[0] = rpat[0] = 0;
        mcclear();
        rmcclear();
        lastflag = thisflag = 0;
    }
    void TearDown() override
    {
        mcclear();
        rmcclear();
        ab_init();
        editor_teardown();
        utf8 = false;
        std::setlocale(LC_CTYPE, "C");
    }
    // Types s as the terminal would send it: a character's bytes together.
    void type(const std::string &s)
    {
        keys(s);
        auto was = termport.bytes_waiting;
        termport.bytes_waiting = [] { return static_cast<int>(fake->keys.size()); };
        while (!fake->keys.empty())
            execute(tgetc(), FALSE, 1);
        termport.bytes_waiting = was;
    }
    // The text of the message line as the terminal last received it.
    std::string question()
    {
        std::size_t at = fake->log.rfind("Replace '");
        if (at == std::string::npos)
            return "";
        std::size_t end = fake->log.find("'? ", at);
        return fake->log.substr(at, end == std::string::npos ? std::string::npos : end + 3 - at);
    }
};

struct ByteMore : U8More {
    ByteMore() { mode = false; }
};

// ---- the query-replace question

TEST_F(U8More, QuestionCutsBetweenCharactersByColumns)
{
    std::string e40, cjk40, bad = "a\xe9z";
    for (int i = 0; i < 40; ++i)
        e40 += "é", cjk40 += "日";
    struct Case {
        const char *name;
        std::string find, shown;
    } cases[] = {
        // 40 columns of "é" fit before column 64 although they are 80 bytes.
        {"accents", e40, "Replace '" + e40 + "' with 'x'? "},
        // Wide characters: cut at a character, 54 columns shown before "$".
        {"wide", cjk40, "Replace '" + cjk40.substr(0, 27 * 3) + "$' with 'x'? "},
        {"lone byte", bad, "Replace 'a<E9>z' with 'x'? "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load("|" + c.find + "\n");
        fake->log.clear();
        keys(c.find + "\x1b" "x\x1b" "q");
        lastflag = 0;
        query_replace_string(FALSE, 1);
        EXPECT_EQ(question(), c.shown);
        mcclear();
        rmcclear();
    }
}

TEST_F(ByteMore, QuestionCountsBytes)
{
    std::string e40;
    for (int i = 0; i < 40; ++i)
        e40 += "é";
    load("|" + e40 + "\n");
    fake->log.clear();
    keys(e40 + "\x1b" "x\x1b" "q");
    query_replace_string(FALSE, 1);
    // Byte for byte as ever: the cut falls at byte 54 of the text.
    EXPECT_EQ(question(), "Replace '" + e40.substr(0, 54) + "$' with 'x'? ");
}

// ---- &sindex

TEST_F(U8More, SindexFoldsCharacters)
{
    struct Case {
        const char *expr, *want;
    } cases[] = {
        {"&sindex \"un CAFÉ\" \"café\"", "4"},
        {"&sindex \"naïve École\" \"école\"", "8"},
        {"&sindex \"ΣΟΦΙΑ\" \"σοφια\"", "1"},
        {"&sindex \"straße\" \"STRASSE\"", "0"},
        // A folded byte never matches inside a character: "é" is c3 a9,
        // and "É" is c3 89, so byte tables would find "\xc3" anywhere.
        {"&sindex \"éa\" \"A\"", "3"},
        {"&sindex \"日本語\" \"語\"", "7"},
        {"&sindex \"abc\" \"\"", "1"},
        {"&sindex \"\" \"a\"", "0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(eval(c.expr), c.want) << c.expr;
    // EXACT compares bytes.
    curbp->modes |= MODE_EXACT;
    EXPECT_EQ(eval("&sindex \"un CAFÉ\" \"café\""), "0");
    EXPECT_EQ(eval("&sindex \"un café\" \"café\""), "4");
}

TEST_F(ByteMore, SindexFoldsBytes)
{
    // The Latin-1 tables fold the lead byte alone: no match for "É".
    EXPECT_EQ(eval("&sindex \"un CAFÉ\" \"café\""), "0");
    EXPECT_EQ(eval("&sindex \"un CAFE\" \"cafe\""), "4");
}

// ---- abbreviations

TEST_F(U8More, AbbreviationsWithLettersBeyondAscii)
{
    ab_insert("café", "coffee");
    ab_insert("tst", "test");
    ab_insert("日本", "Japan");
    struct Case {
        const char *name, *typed, *after;
    } cases[] = {
        {"made of them", "café ", "coffee |\n"},
        {"wide letters", "日本.", "Japan.|\n"},
        {"ended by a non-ASCII sign", "tst—", "test—|\n"},
        // A letter beyond ASCII before it makes a longer word.
        {"after a letter", "étst ", "étst |\n"},
        {"not the whole word", "xcafé ", "xcafé |\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load("|");
        curbp->modes |= MODE_ABBREV;
        execute(keycode("^F"), FALSE, 1);
        type(c.typed);
        EXPECT_EQ(show(), c.after);
        check_rings();
    }
}

TEST_F(ByteMore, AbbreviationsGoByBytes)
{
    ab_insert("tst", "test");
    load("|");
    curbp->modes |= MODE_ABBREV;
    // 0xE9 is a letter of the tables: it and "tst" are one word.
    type("\xe9tst ");
    EXPECT_EQ(show(), "\xe9tst |\n");
}

// ---- the tag word

// A tags file naming "naïve_func", defined on line 1 of a.c and called
// on line 3, where point is on its "ï".
static int tag_at_call(std::string *word)
{
    char d[] = "/tmp/ku8tags-XXXXXX";
    std::string dir = mkdtemp(d);
    std::ofstream(dir + "/a.c") << "int naïve_func(void)\n{\n    naïve_func();\n}\n";
    std::ofstream(dir + "/tags") << "naïve_func\ta.c\t/^int naïve_func(void)$/;\"\tf\n";
    load("int naïve_func(void)\n{\n    na|ïve_func();\n}\n");
    bytecopy(curbp->file_name, (dir + "/a.c").c_str(), NFILEN);
    int s = tag_word(FALSE, 1);
    *word = curtp ? curtp->word : "";
    tags_reset();
    EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    return s;
}

TEST_F(U8More, TagWordTakesWholeCharacters)
{
    std::string word;
    ASSERT_EQ(tag_at_call(&word), TRUE) << lastmesg;
    EXPECT_EQ(word, "naïve_func");
    EXPECT_EQ(curwp->point_line, curbp->header->next);
    EXPECT_EQ(curwp->point_offset, 4);
}

TEST_F(ByteMore, TagWordGoesByBytes)
{
    // Byte by byte the word stops at the second byte of "ï".
    std::string word;
    EXPECT_EQ(tag_at_call(&word), FALSE);
}

// ---- the incremental-search echo

TEST_F(U8More, IncrementalSearchEchoesAsTheWindowShows)
{
    struct Case {
        const char *name, *text, *typed, *echo;
    } cases[] = {
        {"C1 character", "a\xc2\x85z", "a\xc2\x85", "a^!^E"},
        {"format character", "a\xe2\x80\x8bz", "a\xe2\x80\x8b", "a<U+200B>"},
        {"lone byte", "a\xe9z", "a\xe9z", "a<E9>z"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(std::string("|") + c.text + "\n");
        pat[0] = 0;
        keys(std::string(c.typed) + "\x1b");
        EXPECT_EQ(isearch(FORWARD), TRUE);
        // After "ISearch: <META>: ".
        std::string want = c.echo;
        EXPECT_EQ(fake->grid[23].substr(17, want.size() + 1), want + " ");
    }
}

} // namespace
