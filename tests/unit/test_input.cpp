// Prompts on the message line: replies with quoting and erasing, yes/no,
// and completion of command, buffer and file names.
#include "fake_term.h"

#include "command/bind.h"
#include "command/input.h"
#include "command/keyboard.h"
#include "command/main.h"
#include "display/display.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Control keys are given as the raw bytes a script feeds in. FN1 carries a flag above the byte
// range, so it can't be mistaken for the character '1'.
constexpr int CR = 0x0d, BS = 0x08, DEL = 0x7f, CQ = 0x11, CK = 0x0b, CU = 0x15, CG = 0x07;
constexpr int FN1 = KEY_FN | '1';

// Each test puts key codes into fake->keys, runs one prompt function to its end, and then reads
// the result from the returned value, the fake screen's row 23, its output log or its beep count.
// Setup and teardown run around each test, so buffers and prompts from one test don't reach the
// next.
struct InputTest : ::testing::Test {
    void SetUp() override { editor_setup(); }
    void TearDown() override { editor_teardown(); }
    // Assigning replaces whatever an earlier prompt left unread, so old keys can't answer the next
    // one.
    void keys(std::vector<int> ks) { fake->keys.assign(ks.begin(), ks.end()); }
    // Trailing blanks are cut, so a prompt ending in a space is compared without it. On a blank
    // row find_last_not_of gives npos, npos + 1 wraps to 0, and the result is an empty string.
    std::string msgrow() { return fake->grid[23].substr(0, fake->grid[23].find_last_not_of(' ') + 1); }
};

// nbuf is the size passed to getstring and includes the terminating zero: with 4, the keys a to e
// leave "abc".
struct ReplyCase {
    const char *name;
    std::vector<int> keys;
    int nbuf;
    int status;
    const char *text;   // the answer, unless aborted
};

TEST_F(InputTest, GetstringKeys)
{
    const ReplyCase cases[] = {
        {"plain", {'a', 'b', 'c', CR}, 128, TRUE, "abc"},
        {"empty enter", {CR}, 128, FALSE, ""},
        {"^K is an empty answer", {'a', CK}, 128, TRUE, ""},
        {"backspace", {'a', 'b', BS, 'c', CR}, 128, TRUE, "ac"},
        {"delete", {'a', 'b', DEL, CR}, 128, TRUE, "a"},
        {"backspace on empty", {BS, 'x', CR}, 128, TRUE, "x"},
        {"^U erases all", {'a', CQ, 0x01, 'b', CU, 'd', CR}, 128, TRUE, "d"},
        {"quoted return", {CQ, CR, CR}, 128, TRUE, "\r"},
        {"quoted return erased", {'a', CQ, CR, BS, CR}, 128, TRUE, "a"},
        {"quoted control", {CQ, 0x01, 'z', CR}, 128, TRUE, "\x01z"},
        {"quoted ^G", {CQ, CG, CR}, 128, TRUE, "\x07"},
        {"quoted ^K and ^U", {CQ, CK, CQ, CU, CR}, 128, TRUE, "\x0b\x15"},
        {"function key ignored", {FN1, 'a', CR}, 128, TRUE, "a"},
        {"quoted function key", {CQ, FN1, CR}, 128, TRUE, "FN1"},
        {"full buffer", {'a', 'b', 'c', 'd', 'e', CR}, 4, TRUE, "abc"},
        {"abort", {'a', CG}, 128, ABORT, nullptr},
    };
    // The status tells two empty answers apart: Enter on an empty line gives FALSE, which lets a
    // caller fall back to a default, while ^K gives TRUE with an empty text. buf must stay at
    // least as large as the greatest nbuf in the table, 128.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        keys(c.keys);
        mlwrite("P: ");
        char buf[128];
        int s = getstring(buf, c.nbuf, ctoec('\r'));
        EXPECT_EQ(s, c.status);
        if (c.status != ABORT)
            EXPECT_EQ(std::string(buf), c.text);
        else
            EXPECT_STREQ(lastmesg, "[Aborted]");
    }
    // A search-style terminator ends the reply; Enter is then text.
    keys({'a', CQ, CR, 0x1b});
    char buf[16];
    // With sterm as the terminator the final 0x1b ends the reply, and the quoted return stays in
    // the text as \r.
    EXPECT_EQ(getstring(buf, sizeof buf, sterm), TRUE);
    EXPECT_STREQ(buf, "a\r");
}

// Returns scripted keys; when the script ends, records the message line
// state and answers with the abort key.
std::string snap_row, snap_msg;
// probe_get takes no arguments and its return value is the key, so the snapshot travels back to
// the test through these variables.
int snap_col = 0, snap_fcol = 0;
int probe_get()
{
    // The snapshot has to come before the abort key is returned, because aborting replaces
    // lastmesg with "[Aborted]".
    if (fake->keys.empty()) {
        snap_row = fake->grid[23];
        snap_col = ttcol;
        snap_msg = lastmesg;
        snap_fcol = fake->col;
        return abortc;
    }
    int k = fake->keys.front();
    fake->keys.pop_front();
    return k;
}

// A quoted return is one character in the buffer but four cells on screen, and a control character
// is two. Erasing must step back by the echoed width, so {'x', CQ, CR, BS} goes from five cells to
// one.
TEST_F(InputTest, EchoTracksColumns)
{
    struct Case {
        const char *name;
        std::vector<int> keys;
        const char *echo;   // expected message line text after the prompt
    } cases[] = {
        {"plain", {'a', 'b'}, "ab"},
        {"return", {CQ, CR}, "<NL>"},
        {"return erased", {'x', CQ, CR, BS}, "x"},
        {"control", {CQ, 0x02}, "^B"},
        {"control erased", {CQ, 0x02, BS}, ""},
        {"all erased", {'a', CQ, CR, 'b', CU}, ""},
        {"delete quoted", {CQ, DEL}, "^?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        mlwrite("P: ");
        // Taken after the prompt is written, so the difference from snap_col measures the echo
        // alone.
        int start = ttcol;
        fake->keys.assign(c.keys.begin(), c.keys.end());
        fake->keys.push_back(KEY_FN | '9');   // ignored, leaves state as is
        auto saved = term.get_char;
        term.get_char = probe_get;
        char buf[64];
        EXPECT_EQ(getstring(buf, sizeof buf, ctoec('\r')), ABORT);
        // Restored before the snapshot is checked. The EXPECT macros don't leave the function on
        // failure, so this line is reached even when the status is wrong.
        term.get_char = saved;
        std::string want = std::string("P: ") + c.echo;
        EXPECT_EQ(snap_msg, want);
        EXPECT_EQ(snap_col - start, static_cast<int>(std::strlen(c.echo)));
        // ttcol is the editor's own idea of the column and fake->col the terminal's; if they drift
        // apart, later output lands in the wrong place.
        EXPECT_EQ(snap_fcol, snap_col);
        // Four blanks, the width of "<NL>", must follow the text. Moving the cursor back without
        // overwriting the erased cells would fail here.
        EXPECT_EQ(snap_row.substr(0, want.size() + 4), want + "    ");
    }
}

TEST_F(InputTest, EchoOffShowsNothing)
{
    disinp = FALSE;
    mlwrite("Key: ");
    int start = ttcol;
    keys({'s', 'e', 'c', CR});
    char buf[16];
    EXPECT_EQ(getstring(buf, sizeof buf, ctoec('\r')), TRUE);
    // The echo switch is global, so it goes back on as soon as the reply is read.
    disinp = TRUE;
    EXPECT_STREQ(buf, "sec");
    EXPECT_EQ(fake->log.find("sec"), std::string::npos);
    (void)start;
}

TEST_F(InputTest, MlreplyShowsPrompt)
{
    keys({'x', CR});
    char buf[16];
    EXPECT_EQ(mlreply("Name: ", buf, sizeof buf), TRUE);
    EXPECT_STREQ(buf, "x");
    EXPECT_NE(fake->log.find("Name: "), std::string::npos);
}

// Just y and Y mean yes, and ^G aborts. 0x19 is control-Y, and KEY_FN | 'y' has 'y' in its low
// byte, so a test that dropped the flag bits or folded control codes would wrongly accept them.
TEST_F(InputTest, YesNo)
{
    struct {
        int key, want;
    } cases[] = {{'y', TRUE}, {'Y', TRUE}, {'n', FALSE}, {'N', FALSE}, {'x', FALSE}, {CG, ABORT},
                 {0x19, FALSE}, {KEY_FN | 'y', FALSE}};
    for (auto c : cases) {
        SCOPED_TRACE(c.key);
        keys({c.key});
        EXPECT_EQ(mlyesno("Discard changes"), c.want);
        EXPECT_EQ(msgrow(), "Discard changes [y/n]?");
    }
}

// The lines of a list buffer, without the rule a pop-up may add at its end.
std::vector<std::string> lines_of(const char *bname)
{
    // A buffer that doesn't exist gives an empty list, so the caller's comparison fails instead of
    // a null pointer being followed.
    std::vector<std::string> out;
    Buffer *bp = bfind(bname, FALSE, 0);
    if (bp == nullptr)
        return out;
    // The lines form a ring closed by the header, which holds no text itself: the walk starts
    // after it and stops on reaching it again. Text is taken by length, not up to a zero byte.
    for (Line *lp = bp->header->next; lp != bp->header; lp = lp->next)
        out.emplace_back(reinterpret_cast<const char *>(ltext(lp)), static_cast<std::size_t>(lp->length));
    // The search also finds nothing in an empty string, so an empty last line is dropped like one
    // made of dashes.
    if (!out.empty() && out.back().find_first_not_of('-') == std::string::npos)
        out.pop_back();
    return out;
}

TEST_F(InputTest, CommandNameCompletion)
{
    // Four commands begin with "fi" and share no further letter, so the space lists them and
    // leaves the text alone; Enter then accepts "fi" as typed.
    keys({'f', 'i', ' ', CR});
    char *sp = complete(": ", nullptr, CMP_COMMAND, NSTRING);
    ASSERT_NE(sp, nullptr);
    EXPECT_STREQ(sp, "fi");
    EXPECT_EQ(lines_of("[Completion list]"),
              (std::vector<std::string>{"fill-paragraph", "filter-buffer", "find-file", "find-screen"}));
    EXPECT_EQ(msgrow(), ": fi");

    // One candidate is left, so the space completes the name and ends the prompt. The script needs
    // no Enter.
    keys({'f', 'i', 'l', 'l', ' '});
    sp = complete(": ", nullptr, CMP_COMMAND, NSTRING);
    ASSERT_NE(sp, nullptr);
    EXPECT_STREQ(sp, "fill-paragraph");

    keys({'f', 'i', 'n', 'd', '-', 'f', '\t'});
    EXPECT_EQ(getname(": "), find_file);

    keys({'z', 'q', ' ', CG});
    // Earlier completions may have beeped, so the count starts again here.
    fake->beeps = 0;
    EXPECT_EQ(complete(": ", nullptr, CMP_COMMAND, NSTRING), nullptr);
    EXPECT_GE(fake->beeps, 2);   // no candidate, then the abort
}

TEST_F(InputTest, BufferNameCompletionAndDefault)
{
    bfind("alpha", TRUE, 0);
    bfind("alpine", TRUE, 0);
    // "alpha" and "alpine" agree up to "alp", so the space adds one letter before it lists them.
    keys({'a', 'l', ' ', CR});
    EXPECT_STREQ(complete("Use buffer", "main", CMP_BUFFER, NBUFN), "alp");
    EXPECT_EQ(lines_of("[Completion list]"), (std::vector<std::string>{"alpha", "alpine"}));
    EXPECT_EQ(msgrow(), "Use buffer[main]: alp");

    keys({'a', 'l', 'p', 'h', '\t'});
    EXPECT_STREQ(complete("Use buffer", "main", CMP_BUFFER, NBUFN), "alpha");

    // The default answers an empty prompt, also after typed text was erased.
    keys({CR});
    EXPECT_STREQ(complete("Use buffer", "main", CMP_BUFFER, NBUFN), "main");
    keys({'x', 'y', BS, BS, CR});
    EXPECT_STREQ(complete("Use buffer", "main", CMP_BUFFER, NBUFN), "main");
    keys({'x', 'y', CU, CR});
    EXPECT_STREQ(complete("Use buffer", "main", CMP_BUFFER, NBUFN), "main");

    // No buffer called "new" was made above, yet the result must not be null: passing TRUE has it
    // created.
    keys({'n', 'e', 'w', CR});
    Buffer *bp = getcbuf("Use buffer", "main", TRUE);
    ASSERT_NE(bp, nullptr);
    EXPECT_STREQ(bp->name, "new");
}

// Completion runs against a small real directory holding two files and one subdirectory, with HOME
// pointing at it so that "~" and "$HOME" have a known expansion.
struct FileCompletion : InputTest {
    std::string dir;
    std::string oldhome;
    void SetUp() override
    {
        InputTest::SetUp();
        // mkdtemp writes the chosen name over the six X's, so this must be a writable array.
        char tmpl[] = "/tmp/kadre-compXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::ofstream(dir + "/alpha.txt") << "a\n";
        std::ofstream(dir + "/beta") << "b\n";
        mkdir((dir + "/alps").c_str(), 0755);
        // The value is copied before setenv, which may invalidate the pointer getenv returned.
        if (const char *h = std::getenv("HOME"))
            oldhome = h;
        setenv("HOME", dir.c_str(), 1);
    }
    void TearDown() override
    {
        setenv("HOME", oldhome.c_str(), 1);
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        InputTest::TearDown();
    }
    // Types the text and then the special keys in tail. The cast keeps bytes above 0x7f from
    // becoming negative key codes, and a null result becomes "<null>" so that it shows up as an
    // ordinary mismatch.
    std::string ask(const std::string &typed, std::vector<int> tail)
    {
        fake->keys.clear();
        for (char ch : typed)
            fake->keys.push_back(static_cast<unsigned char>(ch));
        for (int k : tail)
            fake->keys.push_back(k);
        char *sp = complete("Find file", nullptr, CMP_FILENAME, NFILEN);
        return sp ? sp : "<null>";
    }
};

TEST_F(FileCompletion, UniqueFileAndDirectory)
{
    EXPECT_EQ(ask(dir + "/b", {'\t'}), dir + "/beta");                  // whole: returns at once
    EXPECT_EQ(ask(dir + "/al", {'\t', CR}), dir + "/alp");              // common part only
    EXPECT_EQ(ask(dir + "/alps", {'\t', CR}), dir + "/alps/");          // directory waits
    EXPECT_EQ(ask(dir + "/alps", {'\t', 'x', CR}), dir + "/alps/x");
    EXPECT_EQ(ask(dir + "/alp", {' ', CR}), dir + "/alp");
    auto list = lines_of("[Completion list]");
    // Directory entries come in no fixed order, so the list is sorted before comparing.
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<std::string>{dir + "/alpha.txt", dir + "/alps/"}));
    fake->beeps = 0;
    // Nothing matches, so Tab beeps once and leaves the text for Enter to accept.
    EXPECT_EQ(ask(dir + "/zz", {'\t', CR}), dir + "/zz");
    EXPECT_EQ(fake->beeps, 1);
}

TEST_F(FileCompletion, DotSlashListsParentAndSelf)
{
    ask(dir + "/", {'?', CR});
    auto list = lines_of("[Completion list]");
    EXPECT_NE(std::find(list.begin(), list.end(), dir + "/./"), list.end());
    EXPECT_NE(std::find(list.begin(), list.end(), dir + "/../"), list.end());
    EXPECT_NE(std::find(list.begin(), list.end(), dir + "/beta"), list.end());
}

// Typing "/" after a leading "~" or "$" word expands it in place, so later keys work on the
// expanded path: "~", "/", "b", Tab completes inside the temporary directory. The "~root" case
// relies on the machine giving root the home /root.
TEST_F(FileCompletion, HomeAndVariables)
{
    EXPECT_EQ(ask("~", {'/', CR}), dir + "/");
    EXPECT_EQ(ask("$HOME", {'/', CR}), dir + "/");
    EXPECT_EQ(ask("~", {'/', 'b', '\t'}), dir + "/beta");
    EXPECT_EQ(ask("~root", {'/', CR}), "/root/");
    // An unknown user is looked for beside the current home directory.
    std::string parent = dir.substr(0, dir.rfind('/') + 1);
    // dir lies directly under /tmp, so parent is "/tmp/" and the answer is "/tmp/nosuchuser9/".
    EXPECT_EQ(ask("~nosuchuser9", {'/', CR}), parent + "nosuchuser9/");
    EXPECT_EQ(ask("$NO_SUCH_VAR_KADRE", {'/', CR}), "/");
    // Once a "/" is in the text, "/" is an ordinary character.
    EXPECT_EQ(ask("~/x", {'/', CR}), dir + "/x/");
    EXPECT_EQ(msgrow(), "Find file: " + dir + "/x/");
}

TEST_F(FileCompletion, DefaultIsTheBuffersFile)
{
    // The name is set directly on the current buffer; gtfilename offers it as the default, and no
    // such file has to exist.
    bytecopy(curbp->file_name, "notes.txt", NFILEN - 1);
    fake->keys.assign({CR});
    EXPECT_STREQ(gtfilename("Find file"), "notes.txt");
    EXPECT_EQ(msgrow(), "Find file[notes.txt]:");
}

TEST_F(InputTest, EchostringStopsAtLastColumn)
{
    movecursor(term.rows, 10);
    // "ab<NL>" fills columns 10 to 15, the limit. The "c" no longer fits, "$" goes into column 16,
    // and the returned column is the one after it, 17.
    int col = echostring("ab\rc", 10, 15);
    EXPECT_EQ(col, 17);   // "$" marks the text that did not fit
    EXPECT_EQ(fake->grid[23].substr(10, 7), "ab<NL>$");
}

TEST_F(InputTest, SearchPrompt)
{
    int col = mlprompt("Search", "abc", ctoec(0x1b));
    EXPECT_EQ(msgrow(), "Search[abc]<META>:");
    // The returned column counts the space after the colon, which msgrow trims: 19 here, while the
    // trimmed row has 18 characters.
    EXPECT_EQ(col, static_cast<int>(std::strlen("Search[abc]<META>: ")));
    // An empty default leaves out the brackets altogether.
    mlprompt("Search", "", ctoec('\r'));
    EXPECT_EQ(msgrow(), "Search<NL>:");
}

} // namespace
