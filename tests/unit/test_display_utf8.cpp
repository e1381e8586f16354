// Redisplay of UTF-8 text against the fake terminal: each character's bytes
// sent in one piece after one cursor move, wide characters never cut at the
// right edge or at the left scroll boundary, escaped forms for lone bytes
// and C1 controls, and the byte mode's C1 escape.
#include "fake_term.h"

#include "display/display.h"
#include "edit/edit.h"
#include "text/text.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

struct DisplayU8 : ::testing::Test {
    int hs = hscroll, hj = hjump, eol = eolexist;
    bool running = false;
    void start(int cols, const char *line, bool chars = true)
    {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        if (running)
            editor_teardown();
        editor_setup(6, cols);
        running = true;
        utf8 = chars;
        eolexist = TRUE;
        addline(curbp, line);
        curwp->top_line = curwp->point_line = curbp->header->next;
        curwp->point_offset = 0;
        curwp->flags |= WF_HARD;
    }
    void TearDown() override
    {
        if (running)
            editor_teardown();
        utf8 = false;
        std::setlocale(LC_CTYPE, "C");
        hscroll = hs, hjump = hj, eolexist = eol;
    }
    // What the update sent for row 0: from the cursor move that starts
    // its text to the next operation.
    std::string row0()
    {
        fake->log.clear();
        update(TRUE);
        const std::string &log = fake->log;
        for (std::size_t at = 0; (at = log.find("<0,", at)) != std::string::npos; ++at) {
            std::size_t close = log.find('>', at);
            std::size_t end = close + 1;
            while (end < log.size() && log[end] != '[' &&
                   !(log[end] == '<' && end + 1 < log.size() && log[end + 1] >= '0' && log[end + 1] <= '9'))
                ++end;
            if (end == log.size())
                end = std::string::npos;
            if (close != std::string::npos && close + 1 < log.size() && log[close + 1] != '<' &&
                log[close + 1] != '[')
                return log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        }
        return log;
    }
};

TEST_F(DisplayU8, RowsShowCharactersWhole)
{
    struct Case {
        const char *name;
        int cols;
        const char *line;
        std::string sent;    // row 0 as sent, from its first cursor move
    } cases[] = {
        {"accented and greek", 20, "na\xc3\xafve \xce\xb1\xce\xb2",
         "<0,0>na\xc3\xafve \xce\xb1\xce\xb2"},
        {"combining mark with its base", 20, "e\xcc\x81x", "<0,0>e\xcc\x81x"},
        // 10 columns: four wide ones fit; the fifth would take the last
        // column, which shows "$" with a blank before it.
        {"wide at the right edge", 10, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
         "<0,0>\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x97\xa5 $"},
        {"wide exactly filling the row", 10, "abcdefgh\xe6\x97\xa5", "<0,0>abcdefgh\xe6\x97\xa5"},
        {"lone byte and C1", 20, "a\xe9" "b\xc2\x85" "c", "<0,0>a<E9>b^!^Ec"},
        {"format character", 20, "a\xe2\x80\x8b" "b", "<0,0>a<U+200B>b"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start(c.cols, c.line);
        EXPECT_EQ(row0(), c.sent);
    }
}

TEST_F(DisplayU8, ChangedCharacterIsResentWhole)
{
    start(20, "a\xe6\x97\xa5" "b");
    row0();
    // Replace the wide character by another: the update sends it whole,
    // from its own column.
    Line *lp = curbp->header->next;
    ltext(lp)[3] = 0xa6;   // U+65E6
    curwp->flags |= WF_HARD;
    EXPECT_EQ(row0(), "<0,1>\xe6\x97\xa6");
    // A narrow one in its place: both columns are sent, so no half stays.
    curwp->point_offset = 1;
    ASSERT_EQ(ldelete(3, FALSE), TRUE);
    ASSERT_EQ(linsert(1, 'x'), TRUE);
    EXPECT_EQ(row0(), "<0,1>xb ");
}

TEST_F(DisplayU8, SidewaysScrollBlanksAHalfCharacter)
{
    start(10, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e" "abc");
    hscroll = TRUE;
    hjump = 3;
    curwp->first_col = 3;   // inside the second wide character
    curwp->point_offset = 6;
    // Column 0 stays the blank the full redraw left there.
    EXPECT_EQ(row0(), "<0,1>\xe8\xaa\x9e\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e$");
    EXPECT_EQ(vscreen[0]->text[0], ' ');
}

TEST_F(DisplayU8, ByteModeEscapesC1Bytes)
{
    start(20, "a\x85" "b\xe9", false);
    std::string sent = row0();
    EXPECT_EQ(sent, "<0,0>a^!^Eb\xe9");
}

}  // namespace
