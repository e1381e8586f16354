// Redo: what undo took back comes back with the same records and point;
// any other change forgets it. The changed flag follows the step of the
// history that matches the file. A played keyboard macro is one step.
#include "edit_helpers.h"

#include "command/bind.h"
#include "command/keyboard.h"
#include "files/files.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <unistd.h>

namespace {

// Every undo record of the current buffer, newest first, as text.
std::string records()
{
    // One line per record: type, position, count and data. Deleted strings are printed by length,
    // because they may contain NUL bytes. For other types the first data element is printed as a
    // number, so a line break or control character stays visible.
    std::ostringstream os;
    for (UndoRecord *rp = curbp->undo_head; rp; rp = rp->next) {
        os << rp->type << ' ' << rp->line << '/' << rp->offset << ' ' << rp->count << ' ';
        if (rp->type == UNDO_DSTR)
            os << std::string(reinterpret_cast<const char *>(rp->data), static_cast<std::size_t>(rp->count));
        else
            os << static_cast<int>(rp->data[0]);
        os << '\n';
    }
    return os.str();
}

bool changed() { return (curbp->flags & BF_CHANGED) != 0; }

// The directory is made by the first call of file(), so tests that need no files never touch the
// disk, and dir stays empty for them.
struct RedoTest : EditTest {
    std::string dir;
    void TearDown() override
    {
        if (!dir.empty()) {
            std::string cmd = "rm -rf '" + dir + "'";
            EXPECT_EQ(std::system(cmd.c_str()), 0);
        }
        EditTest::TearDown();
    }
    // A file in a fresh directory holding bytes.
    std::string file(const char *name, const std::string &bytes)
    {
        if (dir.empty()) {
            char tmpl[] = "/tmp/kadre-redoXXXXXX";
            // EXPECT and not ASSERT, because ASSERT returns without a value and so works only in
            // void functions.
            EXPECT_NE(mkdtemp(tmpl), nullptr);
            dir = tmpl;
        }
        std::string p = dir + "/" + name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    // A number can be compared before and after an undo even when the Line it stood for has been
    // freed and made again.
    long pointline() const { return getlinenum(curbp, curwp->point_line); }
};

TEST_F(RedoTest, RedoGivesBackTheRecordsAndPointUndoTookBack)
{
    const std::string fx = "alpha beta\n\tgamma  \n\n\ndelta {\n  }\nlast";
    // The NUL is added as a separate character, because a string built from a plain literal would
    // end there.
    const std::string bytes = std::string("a\rb") + '\0' + "c\nnext";
    struct Case {
        const char *name;
        // A reference to fx or bytes above, which both outlive the table.
        const std::string &start;
        int line, off;
        std::function<void()> act;
        bool one = true;              // one command: undo goes back to the start
    } cases[] = {
        {"typing", fx, 0, 5, [&] { typed("XYZ"); }},
        {"typing at the end without a last break", fx, 6, 4, [&] { typed("QQ"); }},
        {"typing past the end", fx, 7, 0, [&] { typed("new"); }},
        {"line breaks", fx, 1, 3, [&] { run(newline, TRUE, 3); }},
        {"kill of two lines", fx, 0, 2, [&] { run(kill_to_end_of_line, TRUE, 2); }},
        {"kill of the last lines", fx, 5, 1, [&] { run(kill_to_end_of_line, TRUE, 2); }},
        {"backward kill", fx, 1, 3, [&] { run(kill_to_end_of_line, TRUE, -1); }},
        {"kill region", fx, 0, 3, [&] { mark(4, 2); run(kill_region); }},
        {"yank at the end", fx, 0, 0, [&] {
             // The kill and the yank are separate commands. Undo takes back the yank alone, so the
             // text it leaves is not the starting text and one is false.
             run(kill_to_end_of_line, TRUE, 2);
             run(end_of_file);
             run(yank, TRUE, 2);
         }, false},
        {"transpose", fx, 0, 3, [&] { run(transpose_characters); }},
        {"upper case region", fx, 0, 2, [&] { mark(4, 3); run(case_region_upper); }},
        {"fill paragraph", fx, 0, 0, [&] { fillcol = 6; run(fill_paragraph); fillcol = 72; }},
        {"delete previous over lines", fx, 4, 2, [&] { run(delete_previous_character, FALSE, 8); }},
        {"open line", fx, 0, 5, [&] { run(open_line, TRUE, 3); }},
        {"overwrite", fx, 0, 0, [&] { curbp->modes |= MODE_OVER; typed("QQQ"); curbp->modes = 0; }},
        {"bytes killed", bytes, 0, 0, [&] { run(kill_to_end_of_line, TRUE, 1); }},
        {"bytes typed", bytes, 1, 2, [&] {
             typed("z");
             // The quoted key comes from the fake keyboard, so it has to be queued before the
             // command runs.
             fake->keys.assign({KEY_CTRL | 'M'});
             run(quote_character, TRUE, 2);   // two CR bytes, not line breaks
         }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(c.start, c.line, c.off);
        c.act();
        std::string after = text();
        // The undo's own boundary is part of what it takes back.
        undo_insert(UNDO_CMND, 0, nullptr);
        // Taken after the boundary is added, so that the list matches what redo has to rebuild,
        // boundary included.
        std::string recs = records();
        long pl = pointline();
        std::int32_t po = curwp->point_offset;
        ASSERT_EQ(undo(FALSE, 1), TRUE);
        std::string before = text();
        if (c.one) {
            EXPECT_EQ(before, c.start);
        }
        // Guards against a case whose command did nothing, which would make every later comparison
        // pass for no reason.
        EXPECT_NE(before, after);
        check_rings();
        EXPECT_EQ(run(redo), TRUE);
        EXPECT_EQ(text(), after);
        EXPECT_EQ(records(), recs);
        EXPECT_EQ(pointline(), pl);
        EXPECT_EQ(curwp->point_offset, po);
        check_rings();
        // And what redo put back undoes again.
        EXPECT_EQ(run(undo), TRUE);
        EXPECT_EQ(text(), before);
        // The second undo has to fill the redo list again, so that undo and redo can go on
        // alternating.
        EXPECT_NE(curbp->redo_head, nullptr);
    }
}

// Keeps the text after every step in texts: "", "one ", "one two ", "one two six " and, after the
// backward kill, "" again. Undo walks this list down and redo walks it up.
TEST_F(RedoTest, RunOfUndosIsRedoneInReverseOrder)
{
    load("", 0, 0);
    std::vector<std::string> texts{text()};
    for (const char *w : {"one ", "two ", "six "}) {
        typed(w);
        // Setting the mark changes no text but ends the run of typing, so that each word becomes a
        // step of its own.
        run(set_mark);
        texts.push_back(text());
    }
    run(kill_to_end_of_line, TRUE, -1);
    texts.push_back(text());
    // Four steps were made, so k starts at 3, the text before the kill, and ends at 0, the empty
    // buffer.
    for (int k = 3; k >= 0; --k) {
        EXPECT_EQ(run(undo), TRUE);
        EXPECT_EQ(text(), texts[static_cast<std::size_t>(k)]);
    }
    for (std::size_t k = 1; k < texts.size(); ++k) {
        EXPECT_EQ(run(redo), TRUE);
        EXPECT_EQ(text(), texts[k]);
    }
    EXPECT_EQ(run(redo), FALSE);
    EXPECT_EQ(msg(), "[Nothing to redo]");
    EXPECT_EQ(text(), texts.back());

    // A count repeats; a count of 0 or less does nothing.
    EXPECT_EQ(run(undo, TRUE, 3), TRUE);
    // Starting from the killed line, three undos bring back "one two six ", then "one two ", then
    // "one ".
    EXPECT_EQ(text(), "one ");
    EXPECT_EQ(run(redo, TRUE, 0), FALSE);
    EXPECT_EQ(run(redo, TRUE, -1), FALSE);
    EXPECT_EQ(text(), "one ");
    EXPECT_EQ(run(redo, TRUE, 2), TRUE);
    EXPECT_EQ(text(), "one two six ");
    // A count larger than what is left redoes what there is and still returns TRUE. FALSE means
    // that not even one step was redone.
    EXPECT_EQ(run(redo, TRUE, 9), TRUE);    // only one was left
    EXPECT_EQ(text(), texts.back());
    // Undone all the way and back: the history is the same as before.
    std::string recs = records();
    // Nine is more than the four steps there are, so this stops at the oldest one.
    run(undo, TRUE, 9);
    EXPECT_EQ(text(), "");
    run(redo, TRUE, 9);
    EXPECT_EQ(records(), recs);
}

// Each case undoes "!!", runs one act and then tries a redo. Acts that change the text, or how
// much of it is in view, drop the redo list. Motions, marks, bare boundaries and listings keep it.
TEST_F(RedoTest, OtherChangesForgetWhatWasUndone)
{
    struct Case {
        const char *name;
        std::function<void()> act;
        bool forgets;
    } cases[] = {
        {"typing", [&] { typed("q"); }, true},
        {"a kill", [&] { run(kill_to_end_of_line); }, true},
        {"a deletion", [&] { run(delete_next_character); }, true},
        {"a motion", [&] { run(forward_character); run(end_of_file); }, false},
        {"setting the mark", [&] { run(set_mark); }, false},
        {"a boundary only", [&] { undo_insert(UNDO_CMND, 0, nullptr); }, false},
        {"listing the undos", [&] { popflag = 0; run(list_undos); }, false},
        {"narrowing", [&] { mark(1, 0); run(narrow_to_region); }, true},
        {"widening", [&] {
             // Narrowing has already dropped the "!!" step, so a new one is typed and undone
             // inside the region. That gives the widening something of its own to forget.
             mark(1, 0);
             run(narrow_to_region);
             typed("n");
             run(undo);
             run(widen_from_region);
         }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load("one two\nthree\nfour", 0, 3);
        typed("!!");
        std::string after = text();
        run(undo);
        c.act();
        // Emptied so that a message left by the undo or the act cannot pass for the one redo
        // gives.
        lastmesg[0] = 0;
        int s = run(redo);
        if (c.forgets) {
            EXPECT_EQ(s, FALSE);
            EXPECT_EQ(msg(), "[Nothing to redo]");
            EXPECT_EQ(curbp->redo_head, nullptr);
        } else {
            EXPECT_EQ(s, TRUE);
            // After the motion case point is at the end of the text, so redo has to go by the
            // position in its records and not by where point happens to be.
            EXPECT_EQ(text(), after);
        }
        check_rings();
    }
}

TEST_F(RedoTest, ReadingAndInsertingFilesLeaveNothingToRedo)
{
    std::string p = file("f", "file text\n");
    load("abc", 0, 3);
    typed("d");
    run(undo);
    // Inserting a file changes the text like any other edit, so the undone "d" can no longer be
    // put back.
    ASSERT_EQ(ifile(p.c_str()), TRUE);
    EXPECT_EQ(run(redo), FALSE);
    EXPECT_EQ(msg(), "[Nothing to redo]");

    // With the flag off, readin() has no unsaved changes to ask about. The first read sets up the
    // buffer, and the second has to drop the step undone in between.
    curbp->flags &= static_cast<unsigned char>(~BF_CHANGED);
    ASSERT_EQ(readin(p.c_str(), FALSE), TRUE);
    typed("d");
    run(undo);
    curbp->flags &= static_cast<unsigned char>(~BF_CHANGED);
    ASSERT_EQ(readin(p.c_str(), FALSE), TRUE);
    EXPECT_EQ(run(redo), FALSE);
    EXPECT_EQ(msg(), "[Nothing to redo]");
    EXPECT_EQ(text(), "file text");
}

TEST_F(RedoTest, ViewModeRefusesRedoAndKeepsIt)
{
    load("abc", 0, 3);
    typed("d");
    run(undo);
    curbp->modes |= MODE_VIEW;
    EXPECT_EQ(run(redo), FALSE);
    EXPECT_EQ(msg(), "[Key illegal in VIEW mode]");
    // The refusal must not use up the step: once the mode is lifted, the same redo works.
    curbp->modes &= ~MODE_VIEW;
    EXPECT_EQ(run(redo), TRUE);
    EXPECT_EQ(text(), "abcd");
}

// Follows one buffer through edits, undos and a save. The flag is off exactly when the history
// stands at the step whose text was last read, saved or unmarked, not whenever a certain number of
// steps has been undone.
TEST_F(RedoTest, ChangedFlagFollowsTheStepThatMatchesTheFile)
{
    std::string p = file("f", "abc\n");
    ASSERT_EQ(readin(p.c_str(), FALSE), TRUE);
    EXPECT_FALSE(changed());
    at(0, 3);
    typed("x");
    EXPECT_TRUE(changed());
    // Cleared first, so that WF_MODE can only come from the undo that follows.
    curwp->flags = 0;
    run(undo);
    EXPECT_FALSE(changed());
    EXPECT_TRUE(curwp->flags & WF_MODE);       // the mode line loses its "*"
    run(redo);
    EXPECT_TRUE(changed());

    // Saving moves the matching step.
    ASSERT_EQ(run(save_file), TRUE);
    EXPECT_FALSE(changed());
    // The file now holds "abcx", so going back to "abc" turns the flag on, although that was the
    // clean text before the save.
    run(undo);
    EXPECT_TRUE(changed());
    EXPECT_EQ(text(), "abc");
    run(redo);
    EXPECT_FALSE(changed());
    typed("y");
    run(undo);
    EXPECT_FALSE(changed());

    // A new change where the saved step was undone: the same number of
    // steps no longer means the same text.
    run(undo);
    EXPECT_TRUE(changed());
    // This puts "abcz" one step above "abc", just where the saved "abcx" was. A check that only
    // counted steps would take it for the saved text.
    typed("z");
    run(undo);
    run(redo);
    EXPECT_EQ(text(), "abcz");
    EXPECT_TRUE(changed());
    run(undo);
    EXPECT_TRUE(changed());                    // "abc" is not the file's "abcx"

    // unmark-buffer says the text is as good as saved.
    run(unmark_buffer);
    // The unmark happened at "abc", so that step is now the matching one: "abcz" above it counts
    // as changed, and undoing returns to a clean buffer.
    run(redo);
    EXPECT_TRUE(changed());
    run(undo);
    EXPECT_FALSE(changed());
}

TEST_F(RedoTest, TrimmedHistoryCannotFindTheFileAgain)
{
    auto trim_all = [] {
        // With a budget of 0, room() has to give up history to get memory, about one record a
        // call. Fifty calls are far more than these short histories hold, and -1 lifts the limit
        // again.
        alloc_budget = 0;
        for (int i = 0; i < 50; ++i)
            release(room(8));
        alloc_budget = -1;
    };
    std::string p = file("f", "abc\n");
    // Undo history trimmed past the saved step.
    ASSERT_EQ(readin(p.c_str(), FALSE), TRUE);
    curbp->last_access = 1;
    typed("x");
    run(newline);
    trim_all();
    EXPECT_EQ(curbp->undo_head, nullptr);
    // Nothing is left to undo, so the text keeps its edits and the flag has to stay on.
    run(undo);
    EXPECT_TRUE(changed());

    // Redo history trimmed past it.
    curbp->flags &= static_cast<unsigned char>(~BF_CHANGED);
    ASSERT_EQ(readin(p.c_str(), FALSE), TRUE);
    typed("x");
    run(save_file);
    run(undo);
    // The save was made at "abcx" and the undo went below it. The saved step can now be reached
    // only through the redo list, which is trimmed next.
    EXPECT_TRUE(changed());
    trim_all();
    EXPECT_EQ(run(redo), FALSE);
    EXPECT_TRUE(changed());
    EXPECT_EQ(text(), "abc");

    // Trimming that keeps the saved step within reach changes nothing.
    curbp->flags &= static_cast<unsigned char>(~BF_CHANGED);
    ASSERT_EQ(readin(p.c_str(), FALSE), TRUE);
    for (const char *w : {"a", "b", "c"}) {
        // Moving to the end of the line between the letters ends each run of typing, so "a", "b"
        // and "c" are three steps.
        run(end_of_line);
        typed(w);
    }
    run(save_file);
    run(end_of_line);
    typed("d");
    alloc_budget = 0;
    release(room(8));                          // the oldest record goes
    alloc_budget = -1;
    run(undo);
    // Only the start of the history was lost. The save came after "c" and just "d" was undone, so
    // the buffer is back at the saved text.
    EXPECT_FALSE(changed());
}

// When memory runs short, redo records go before any buffer's undo records, and among them the
// step that is furthest from the present text goes first.
TEST_F(RedoTest, RoomTrimsRedoRecordsFirstFurthestStepFirst)
{
    Buffer *other = bfind("other", TRUE, 0);
    ASSERT_NE(other, nullptr);
    // The other buffer has old undo history.
    Buffer *mine = curbp;
    // undo_insert() works on the current buffer and takes its position from the window's point, so
    // both are turned to the other buffer for a moment and put back below.
    curbp = curwp->buffer = other;
    Line *pl = curwp->point_line;
    curwp->point_line = other->header;
    curwp->point_offset = 0;
    undo_insert(UNDO_CMND, 0, nullptr);
    int c = 'q';
    // This record has no text behind it. It is there only to be counted and must not be undone.
    undo_insert(UNDO_INSC, 1, &c);
    curbp = curwp->buffer = mine;
    curwp->point_line = pl;
    // The lower last_access makes the other buffer's history the older one, yet it must lose
    // nothing while there are redo records to give up.
    other->last_access = 1;
    mine->last_access = 5;

    load("", 0, 0);
    typed("one ");
    run(set_mark);
    typed("two ");
    run(set_mark);
    typed("six");
    run(undo, TRUE, 3);
    EXPECT_EQ(text(), "");
    int undos = curbp->undo_count, others = other->undo_count;
    alloc_budget = 0;
    // One call under the zero budget, so only the far end of the redo list is touched.
    release(room(8));
    alloc_budget = -1;
    EXPECT_EQ(curbp->undo_count, undos);
    EXPECT_EQ(other->undo_count, others);
    // The nearest steps are still there to redo.
    EXPECT_EQ(run(redo), TRUE);
    EXPECT_EQ(text(), "one ");
    EXPECT_EQ(run(redo), TRUE);
    EXPECT_EQ(text(), "one two ");
    // The step for "six" was the furthest and has lost a record. Redo refuses it whole and does
    // not put back a part.
    EXPECT_EQ(run(redo), FALSE);
    EXPECT_EQ(text(), "one two ");
    check_rings();
}

TEST_F(RedoTest, ListUndosShowsRedoRecordsAfterALine)
{
    popflag = 0;
    load("", 0, 0);
    typed("ab");
    run(newline);
    run(undo);
    EXPECT_EQ(list_undos(FALSE, 1), TRUE);
    // The undo records come first, newest at the top, with the highest number. Under the second
    // rule is the one step taken back: the line break at the end of "ab" and the boundary that
    // closed it.
    EXPECT_EQ(buftext(ulistp), "           Line/Pos  REP   Type  Data\n"
                               "           --------  ---   ----  ----\n"
                               "      3       1/2      0   CMND  \n"
                               "      2       1/0      3   INSC  a\n"
                               "      1       1/0      0   CMND  \n"
                               "           --------  ---   Redo  ----\n"
                               "      2       1/2      1   INSC  ^M\n"
                               "      1       2/0      0   CMND  ");
    run(redo);
    EXPECT_EQ(list_undos(FALSE, 1), TRUE);
    // The redo emptied the list, so its heading goes as well.
    EXPECT_EQ(buftext(ulistp).find("Redo"), std::string::npos);
}

TEST_F(RedoTest, RedoIsNamedBoundAndListed)
{
    EXPECT_EQ(fncmatch("redo"), redo);
    // Goes from key to function and back to the name, so the key table and the name table have to
    // agree.
    EXPECT_STREQ(getfname(getbind(keycode("M-^_"))), "redo");
    popflag = 0;
    ASSERT_EQ(describe_bindings(FALSE, 1), TRUE);
    // The newlines at both ends make this match a complete line of the list, not a part of another
    // entry.
    EXPECT_NE(buftext(bfind("Binding list", FALSE, 0)).find("\nredo                     M-^_\n"), std::string::npos);
}

// Commands run while boundaries are held in a buffer (a paste, say) are
// one step there, undone and redone whole; other buffers keep theirs.
TEST_F(RedoTest, HeldBoundariesMakeOneStep)
{
    load("x", 0, 1);
    // Separates the "x" that was loaded from what follows, so that the undo stops there.
    undo_insert(UNDO_CMND, 0, nullptr);
    undo_hold = curbp;
    key('a');
    execute(keycode("^M"), FALSE, 1);
    key('b');
    execute(keycode("^A"), FALSE, 1);
    // The kill starts from the beginning of the second line and removes "b", so the held step
    // mixes insertions with a deletion.
    execute(keycode("^K"), FALSE, 1);
    key('c');
    // The hold has to end before the undo, which would otherwise run with boundaries still held
    // back.
    undo_hold = nullptr;
    EXPECT_EQ(text(), "xa\nc");
    EXPECT_EQ(execute(keycode("^_"), FALSE, 1), TRUE);
    EXPECT_EQ(text(), "x");
    EXPECT_EQ(execute(keycode("M-^_"), FALSE, 1), TRUE);
    EXPECT_EQ(text(), "xa\nc");
    EXPECT_EQ(execute(keycode("^_"), FALSE, 1), TRUE);
    EXPECT_EQ(text(), "x");
}

// A keyboard macro's keys run through the edit loop.
int stop(int, int)
{
    // Bound to a key, this is how a test gets out of editloop(), which otherwise goes on reading
    // keys.
    editexit(0);
    return TRUE;
}

struct MacroUndoTest : RedoTest {
    void SetUp() override
    {
        RedoTest::SetUp();
        // Added after the base SetUp(), so that the binding goes into the editor this test is
        // going to use.
        addbind(KEY_FN | '1', BIND_COMMAND, stop, nullptr);
    }
    void loop(std::initializer_list<int> ks)
    {
        fake->keys.assign(ks);
        // The stop key always comes last, so the loop ends when the scripted keys are used up.
        fake->keys.push_back(KEY_FN | '1');
        // Turned off before each run, or a second call would still see the exit asked for by the
        // first.
        eexitflag = FALSE;
        editloop();
    }
};

// Control characters are the letter's code less 0x40: X is 0x58, so CX is 0x18. US is ^_, which
// undoes, and after ESC it becomes M-^_, which redoes.
constexpr int CX = 0x18, CU = 0x15, US = 0x1f, ESC = 0x1b, CM = 0x0d, CK = 0x0b, CA = 0x01;

TEST_F(MacroUndoTest, PlayedMacroIsOneUndoStep)
{
    load("", 0, 0);
    // Five commands: typing, a line break, typing, start of line, a kill.
    loop({CX, '(', 'a', 'b', CM, 'c', CA, CK, CX, ')'});
    const std::string recorded = text();
    // The "c" is typed on the second line and killed again, so recording leaves "ab" and an empty
    // line, with point where the next play can go on.
    EXPECT_EQ(recorded, "ab\n");
    loop({CX, 'e'});
    EXPECT_EQ(text(), "ab\nab\n");
    loop({US});
    EXPECT_EQ(text(), recorded);
    loop({ESC, US});
    EXPECT_EQ(text(), "ab\nab\n");

    // Played three times: still one step. Typing after it is one more.
    loop({CU, '3', CX, 'e', 'z'});
    // Two lines were there and three plays add one each, which makes five. The "z" follows as
    // ordinary typing.
    EXPECT_EQ(text(), "ab\nab\nab\nab\nab\nz");
    loop({US});
    EXPECT_EQ(text(), "ab\nab\nab\nab\nab\n");
    loop({US});
    // One undo takes back all three plays together, not only the last.
    EXPECT_EQ(text(), "ab\nab\n");
    loop({CU, '2', ESC, US});
    EXPECT_EQ(text(), "ab\nab\nab\nab\nab\nz");
    // The hold must not outlast the macro, or later commands would all run together into one step.
    EXPECT_EQ(undo_hold, nullptr);
}

// The redo list as text, kept bytes included.
std::string redo_records()
{
    std::ostringstream os;
    for (UndoRecord *rp = curbp->redo_head; rp; rp = rp->next) {
        os << rp->type << ' ' << rp->line << '/' << rp->offset << ' ' << rp->count << ' ';
        // A deleted string is printed with the byte after its text, other records with one byte of
        // data. The rp->kept bytes that follow are printed too, so that two lists compare equal
        // only if these match as well.
        std::size_t data = rp->type == UNDO_DSTR ? static_cast<std::size_t>(rp->count) + 1 : 1;
        os << std::string(reinterpret_cast<const char *>(rp->data), data + static_cast<std::size_t>(rp->kept)) << '\n';
    }
    return os.str();
}

TEST_F(RedoTest, ManyChangesInOneLineUndoAsTakingEachBackAlone)
{
    // Random steps of deletions and insertions inside lines (CR and NUL
    // bytes among the text, a line break now and then), with marks of two
    // windows on the buffer: undo takes a line's run of string records
    // back at once, which must leave what taking them back one by one
    // leaves, and redo after it too.
    std::mt19937 rng(7);
    auto bytes = [](std::mt19937 &g, int n) {
        std::string r;
        // Picks one of seven characters by index: three letters, a space, CR, NUL and x. Indexing
        // reaches past the NUL, which would end the literal if it were read as a string.
        for (int i = 0; i < n; ++i)
            r += "abc \r\0x"[g() % 7];
        return r;
    };
    for (int round = 0; round < 200; ++round) {
        std::string fx;
        for (int l = 0; l < 4; ++l)
            fx += bytes(rng, static_cast<int>(rng() % 12)) + (l < 3 ? "\n" : "");
        std::vector<unsigned> ops;
        // The limit is drawn again on every turn, so a round has between 2 and 31 operations. Each
        // draw moves rng along, so a change here gives all later rounds other data.
        for (int i = 0; i < 2 + static_cast<int>(rng() % 30); ++i)
            ops.push_back(rng());
        // The first is point in the other window, the next three are that window's marks and the
        // last two are marks in the current window.
        std::vector<unsigned> places;
        for (int i = 0; i < 6; ++i)
            places.push_back(rng());
        std::string seen[2][6];
        for (int plain = 0; plain < 2; ++plain) {
            SCOPED_TRACE(plain ? "one by one" : "lines at once");
            // Both ways of undoing start from a newly set up editor, so nothing of the first can
            // reach the second. The teardown comes first because a SetUp() has always run before
            // it.
            editor_teardown();
            SetUp();
            ASSERT_EQ(split_current_window(FALSE, 1), TRUE);
            load(fx);
            // Makes the loaded text the clean start: with the flag off and the old history gone,
            // the undo below has to end exactly here, unchanged.
            curbp->flags &= ~BF_CHANGED;
            undo_zot(curbp);
            Window *other = curwp == wheadp ? wheadp->next : wheadp;
            auto put = [&](unsigned r, Line **lp, std::int32_t *off) {
                *lp = line(static_cast<int>(r % 4));
                *off = static_cast<std::int32_t>((r / 4) % static_cast<unsigned>((*lp)->length + 1));
            };
            put(places[0], &other->point_line, &other->point_offset);
            for (int i = 0; i < 3; ++i) {
                put(places[1 + i], &other->mark_line[i], &other->mark_offset[i]);
                if (i < 2)
                    put(places[4 + i], &curwp->mark_line[i], &curwp->mark_offset[i]);
            }
            undo_insert(UNDO_CMND, 0, nullptr);
            at(1, 0);
            ASSERT_EQ(linstr("q"), TRUE);   // at least one change
            for (unsigned r : ops) {
                // Mostly on one line, so that runs form.
                Line *lp = line(r % 8 < 6 ? 1 : static_cast<int>(r % 4));
                curwp->point_line = lp;
                curwp->point_offset = static_cast<std::int32_t>((r / 8) % static_cast<unsigned>(lp->length + 1));
                std::int32_t rest = lp->length - curwp->point_offset;
                switch ((r / 1024) % 5) {
                case 0:
                case 1:
                    if (rest > 0) {
                        ASSERT_EQ(ldelete(1 + static_cast<long>((r / 8192) % static_cast<unsigned>(rest)), FALSE), TRUE);
                    }
                    break;
                case 2:
                case 3: {
                    // Seeded from the operation and not drawn from rng, so that both ways insert
                    // the same text.
                    std::mt19937 g(r);
                    std::string t = bytes(g, 1 + static_cast<int>((r / 8192) % 5));
                    std::erase(t, '\r');
                    // linstr() gets a C string, which a NUL would cut short. The text may end up
                    // empty, and then nothing is inserted.
                    std::erase(t, '\0');
                    if (!t.empty()) {
                        ASSERT_EQ(linstr(t.c_str()), TRUE);
                    }
                    break;
                }
                default:
                    // One time in three a line break, which splits the line, and otherwise two
                    // y's.
                    ASSERT_EQ((r / 8192) % 3 ? linsert(2, 'y') : lnewline(), TRUE);
                }
            }
            // Line numbers and offsets of point and of the marks that are set, in both windows.
            // Pointers would not do, as the two ways run in different editors.
            auto where = [&]() {
                std::string w;
                for (Window *wp : {curwp, other}) {
                    w += std::to_string(getlinenum(curbp, wp->point_line)) + "/" + std::to_string(wp->point_offset);
                    for (int i = 0; i < NMARKS; ++i)
                        if (wp->mark_line[i])
                            w += " " + std::to_string(getlinenum(curbp, wp->mark_line[i])) + "/" +
                                 std::to_string(wp->mark_offset[i]);
                    w += ";";
                }
                return w;
            };
            std::string edited = text();
            // On the second turn this makes undo take the records back one by one. It is turned
            // off straight after, so the redo runs alike both times.
            undo_plain = plain;
            undo_insert(UNDO_CMND, 0, nullptr);
            EXPECT_EQ(undo(FALSE, 1), TRUE);
            undo_plain = false;
            EXPECT_EQ(text(), fx);
            EXPECT_FALSE(changed());
            seen[plain][0] = where();
            seen[plain][1] = records();
            seen[plain][2] = redo_records();
            // The stored counts are compared too, since they are kept apart from the lists and
            // could drift from them.
            seen[plain][3] = std::to_string(curbp->undo_count) + " " + std::to_string(curbp->redo_count);
            check_rings();
            EXPECT_EQ(redo(FALSE, 1), TRUE);
            EXPECT_EQ(text(), edited);
            EXPECT_TRUE(changed());
            seen[plain][4] = where();
            seen[plain][5] = records();
            check_rings();
        }
        // Parts 0 to 3 are the positions, undo records, redo records and counts after the undo.
        // Parts 4 and 5 are positions and undo records after the redo. The round number in the
        // message leads back to the failing data, as the seed is fixed.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(seen[0][i], seen[1][i]) << "round " << round << " part " << i;
    }
}

}  // namespace
