// Shell commands and filters: quoting, the private work files, handing the
// terminal over around a command, and the filter's work-file handling.
#include "fake_term.h"

#include "command/commands.h"
#include "command/main.h"
#include "files/files.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs real shell commands through the editor and compares what the shell saw, what the buffer
// holds and which files remain. The hook functions append to this string, so a test can read the
// order in which a command gave up and took back the terminal. SpawnTest makes one scratch
// directory current and points TMPDIR at another, which lets a test look for stray files in both.
// FilterOutsideTest, further down, uses silent hooks and covers narrowed buffers and odd program
// paths.
std::string termlog;   // order of the terminal hand-over operations
// A marker file exists while the keypad is handed back.
int kclose_() { termlog += "kclose "; std::fclose(std::fopen("handed-back", "w")); return 0; }
// The marker has a relative name, so it lands in the scratch directory. A command that finds it
// must have run between kclose_ and this call.
int kopen_() { termlog += "kopen "; std::remove("handed-back"); return 0; }
int rawoff_() { termlog += "rawoff "; return 0; }
int rawon_() { termlog += "rawon "; return 0; }
int rawon_fail() { return -1; }

// A missing or empty file gives "", because str() still works after the stream insertion fails.
// Comparing with a non-empty text therefore also proves that the file exists.
std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A directory that cannot be opened gives an empty list, just like an empty one, so callers must
// pass one that exists. The order is that of readdir; the tests ask only whether the list is
// empty.
std::vector<std::string> entries(const std::string &dir)
{
    std::vector<std::string> out;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                out.push_back(e->d_name);
        closedir(d);
    }
    return out;
}

// A scratch directory as the current directory and another as $TMPDIR.
struct SpawnTest : ::testing::Test {
    std::string cwd, tmp, oldcwd;
    std::string oldtmp;
    // Tells an unset TMPDIR from one set to "", so that TearDown can restore either state.
    bool hadtmp = false;
    void SetUp() override
    {
        editor_setup();
        termlog.clear();
        term.kbd_close = kclose_;
        term.kbd_open = kopen_;
        termport.raw_off = rawoff_;
        termport.raw_on = rawon_;
        // mkdtemp writes the final name over the X's, so these must be writable arrays and not
        // string literals.
        char c[] = "/tmp/kspawn-cwdXXXXXX", t[] = "/tmp/kspawn-tmpXXXXXX";
        cwd = mkdtemp(c);
        tmp = mkdtemp(t);
        char buf[4096];
        oldcwd = getcwd(buf, sizeof buf);
        ASSERT_EQ(chdir(cwd.c_str()), 0);
        if (const char *o = std::getenv("TMPDIR")) {
            hadtmp = true;
            oldtmp = o;
        }
        // The old value was copied into oldtmp first, because the pointer from getenv need not
        // stay valid once the variable is replaced.
        setenv("TMPDIR", tmp.c_str(), 1);
    }
    void TearDown() override
    {
        // Leave the scratch directory before it is deleted, or the next test would start in a
        // directory that no longer exists.
        ASSERT_EQ(chdir(oldcwd.c_str()), 0);
        if (hadtmp)
            setenv("TMPDIR", oldtmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
        std::string rm = "rm -rf '" + cwd + "' '" + tmp + "'";
        EXPECT_EQ(std::system(rm.c_str()), 0);
        // restflag is global and would outlast the test that sets it; resetting it here also
        // covers a test that stopped at a failed ASSERT.
        restflag = 0;
        editor_teardown();
    }
    void settext(const std::vector<const char *> &lines)
    {
        // With the flag cleared here and left clear by addline, a later look at BF_CHANGED tells
        // what the filter did.
        curbp->flags &= static_cast<unsigned char>(~BF_CHANGED);
        bclear(curbp);
        for (const char *l : lines)
            addline(curbp, l);
        // The old lines are gone after bclear, so point has to be put on one of the new ones.
        curwp->point_line = curbp->header->next;
        curwp->point_offset = 0;
    }
    // User files of the work-file names, which nothing may touch.
    void userfiles()
    {
        // They go into the current directory, where a work file opened by its bare name would
        // overwrite them.
        for (const char *n : {"command", "fltinp", "fltout"})
            std::ofstream(cwd + "/" + n) << "mine: " << n << "\n";
    }
    void check_userfiles()
    {
        for (const char *n : {"command", "fltinp", "fltout"})
            EXPECT_EQ(slurp(cwd + "/" + n), std::string("mine: ") + n + "\n") << n;
        EXPECT_TRUE(entries(tmp).empty()) << "work files left in $TMPDIR";
    }
};

// The shell gives back exactly the string that was quoted.
TEST_F(SpawnTest, QuotingSurvivesTheShell)
{
    // Apart from "plain" and the empty string, each case holds something the shell would split,
    // expand or treat as syntax: blanks, quotes, dollar signs, backquotes, globs, a newline or a
    // semicolon.
    const char *cases[] = {"plain", "", "two words", "it's", "''", "$HOME `id` \\ \"q\"",
                           "line\nbreak", "*?[a]", "; rm -rf x &"};
    for (const char *c : cases) {
        SCOPED_TRACE(c);
        char q[256];
        ASSERT_EQ(shquote(q, sizeof q, c), TRUE);
        // printf %s adds no newline and does not interpret backslashes, so the file holds the
        // argument byte for byte.
        std::string cmd = std::string("printf %s ") + q + " > out";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        EXPECT_EQ(slurp(cwd + "/out"), c);
    }
}

TEST_F(SpawnTest, QuotingNeverOverruns)
{
    char q[8];
    // Only 7 of the 8 bytes are offered to shquote below; the last x shows whether it wrote past
    // its limit.
    std::memset(q, 'x', sizeof q);
    // Eight letters, two quotes and the NUL need 11 bytes. The refusal leaves an empty string,
    // since a cut one would have an unclosed quote.
    EXPECT_EQ(shquote(q, 7, "abcdefgh"), FALSE);
    EXPECT_STREQ(q, "");
    EXPECT_EQ(q[7], 'x');
    EXPECT_EQ(shquote(q, 7, "abcd"), TRUE);   // 'abcd' and the NUL fill 7 bytes
    EXPECT_STREQ(q, "'abcd'");
    EXPECT_EQ(shquote(q, 7, "a'b"), FALSE);   // 'a'\''b' needs 9
}

TEST_F(SpawnTest, WorkFilesArePrivateUniqueAndRemoved)
{
    std::string n1, n2;
    {
        // The inner block ends the lives of both objects, so the checks after it see what their
        // destructors did. The names are copied out because they go with the objects.
        WorkFile a, b;
        ASSERT_EQ(a.make(), TRUE);
        ASSERT_EQ(b.make(), TRUE);
        n1 = a.name;
        n2 = b.name;
        EXPECT_NE(n1, n2);
        // Starting rfind at position 0 allows a match only there, which makes this a test for a
        // prefix.
        EXPECT_EQ(n1.rfind(tmp + "/", 0), 0u) << n1;
        struct stat st;
        ASSERT_EQ(stat(a.name, &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_GE(a.fd, 0);
    }
    EXPECT_NE(access(n1.c_str(), F_OK), 0);
    EXPECT_NE(access(n2.c_str(), F_OK), 0);
    EXPECT_TRUE(entries(cwd).empty());
}

TEST_F(SpawnTest, WorkFilesFallBackToTmp)
{
    // A directory that does not exist and an empty value must both lead to /tmp.
    const char *bad[] = {"/nonexistent-kadre-dir", ""};
    for (const char *b : bad) {
        SCOPED_TRACE(b);
        setenv("TMPDIR", b, 1);
        WorkFile wf;
        ASSERT_EQ(wf.make(), TRUE);
        EXPECT_EQ(std::string(wf.name).rfind("/tmp/kadre", 0), 0u) << wf.name;
    }
    // The directory name alone is 300 characters long. The name must still end inside its fixed
    // array, whichever directory is chosen.
    std::string longdir(300, 'd');
    setenv("TMPDIR", ("/tmp/" + longdir).c_str(), 1);
    WorkFile wf;
    ASSERT_EQ(wf.make(), TRUE);
    EXPECT_LT(std::strlen(wf.name), sizeof wf.name);
}

TEST_F(SpawnTest, CalloutHandsTheTerminalOverAndBack)
{
    struct Case {
        const char *cmd;
        // Exit status 0 counts as TRUE; status 3 and death by a signal count as FALSE. In the
        // third case $$ is the shell itself, so no exit status exists at all.
        int result;
    } cases[] = {{"true", TRUE}, {"exit 3", FALSE}, {"kill -9 $$", FALSE},
                 {"test -t 0 || true", TRUE}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cmd);
        termlog.clear();
        sgarbf = FALSE;
        EXPECT_EQ(callout(c.cmd), c.result);
        // The keypad comes first in both directions. The log is cleared in each round, so a step
        // that is left out, repeated or swapped changes this string.
        EXPECT_EQ(termlog, "kclose rawoff kopen rawon ");
        EXPECT_TRUE(sgarbf);
    }
    // The cursor went to the message line first.
    EXPECT_NE(fake->log.find("<23,0>"), std::string::npos);
}

TEST_F(SpawnTest, CalloutCommandRunsWhileTheTerminalIsHandedBack)
{
    // The exit status of the test command travels back through callout: TRUE means the marker was
    // there while the command ran.
    EXPECT_EQ(callout("test -e handed-back"), TRUE);
    EXPECT_NE(access("handed-back", F_OK), 0);
}

TEST_F(SpawnTest, CalloutReopenFailureEndsTheProgramAndRemovesWorkFiles)
{
    // The "threadsafe" style would run the test again from its start in the child, which would
    // then make another work file, and the check on our name would prove nothing.
    GTEST_FLAG_SET(death_test_style, "fast");   // the child shares our work file
    WorkFile wf;
    ASSERT_EQ(wf.make(), TRUE);
    std::string name = wf.name;
    termport.raw_on = rawon_fail;
    // EXPECT_EXIT matches its pattern against stderr only, so the child sends stdout to a file
    // that the parent reads afterwards. The empty pattern accepts whatever stderr holds.
    EXPECT_EXIT(
        {
            std::freopen((cwd + "/stdout").c_str(), "w", stdout);
            callout("true");
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(slurp(cwd + "/stdout"), "** Error reopening terminal device **\n");
    EXPECT_NE(access(name.c_str(), F_OK), 0) << "work file survived the fatal exit";
}

TEST_F(SpawnTest, RestrictedModeRefuses)
{
    restflag = 1;
    int (*cmds[])(int, int) = {i_shell, shell_command, execute_program, pipe_command,
                               filter_buffer, tag_word, re_tag_word, back_from_tag_word};
    for (auto cmd : cmds) {
        // Both records are emptied for each command, so the message must be its own and an empty
        // log shows that it refused before touching the terminal.
        lastmesg[0] = 0;
        termlog.clear();
        EXPECT_EQ(cmd(FALSE, 1), FALSE);
        EXPECT_STREQ(lastmesg, "[That command is RESTRICTED]");
        EXPECT_EQ(termlog, "") << "the terminal was handed over";
    }
}

TEST_F(SpawnTest, FilterRefusesInViewMode)
{
    curbp->modes |= MODE_VIEW;
    EXPECT_EQ(filter_buffer(FALSE, 1), FALSE);
    EXPECT_STREQ(lastmesg, "[Key illegal in VIEW mode]");
}

TEST_F(SpawnTest, FilterFeedsTheWholeBuffer)
{
    userfiles();
    std::string seen = "'" + cwd + "/seen'";
    // The whole command line reads the buffer, a comment ending it included.
    const std::string cmds[] = {"cat > " + seen, "cat > " + seen + "; true",
                                "cat > " + seen + " # comment"};
    for (const std::string &c : cmds) {
        SCOPED_TRACE(c);
        // Without this, a filter that wrote nothing would pass on the file of the previous round.
        std::remove((cwd + "/seen").c_str());
        settext({"b line", "", "a line"});
        filter_run(c.c_str());
        EXPECT_EQ(slurp(cwd + "/seen"), "b line\n\na line\n");
        check_userfiles();
    }
}

TEST_F(SpawnTest, WorkFileNamesReachTheShellQuoted)
{
    // The directory name holds a quote, blanks, a dollar sign and backquotes, while the filter
    // command itself is plain. A failure therefore points to how the work-file names were passed.
    std::string odd = tmp + "/it's $a `dir`";
    ASSERT_EQ(mkdir(odd.c_str(), 0700), 0);
    setenv("TMPDIR", odd.c_str(), 1);
    settext({"one"});
    filter_run("cat > seen");
    EXPECT_EQ(slurp(cwd + "/seen"), "one\n");
    EXPECT_TRUE(entries(odd).empty());
}

TEST_F(SpawnTest, FailingFilterLeavesTheBufferAlone)
{
    userfiles();
    settext({"b", "a"});
    // The filter's output comes back through a work file, so the test sets a name of its own to
    // see that it is not replaced.
    bytecopy(curbp->file_name, "notes.txt", NFILEN);
    // "sort; false" writes complete output and still fails, so the exit status decides and not the
    // presence of output. The buffer must keep "b" before "a".
    const char *cmds[] = {"exit 1", "sort; false", "no-such-command-kadre"};
    for (const char *c : cmds) {
        SCOPED_TRACE(c);
        EXPECT_EQ(filter_run(c), FALSE);
        EXPECT_STREQ(lastmesg, "[Execution failed]");
        EXPECT_EQ(buftext(curbp), "b\na");
        EXPECT_STREQ(curbp->file_name, "notes.txt");
        EXPECT_FALSE(curbp->flags & BF_CHANGED);
        check_userfiles();
    }
    check_rings();
}

// Whether the file reader exists yet: it fills the buffer from a file.
bool have_readin(const std::string &dir)
{
    std::ofstream(dir + "/probe") << "x\n";
    // The trial uses a buffer of its own, which has to be current while readin fills it; the
    // caller's buffer is made current again before returning.
    Buffer *bp = bfind("probe", TRUE, 0);
    Buffer *old = curbp;
    swbuffer(bp);
    readin((dir + "/probe").c_str(), FALSE);
    bool ok = buftext(bp) == "x";
    swbuffer(old);
    std::remove((dir + "/probe").c_str());
    return ok;
}

TEST_F(SpawnTest, SortFilterReplacesTextKeepsNameMarksChanged)
{
    if (!have_readin(cwd))
        GTEST_SKIP() << "file reading not built yet";
    userfiles();
    settext({"pear", "apple", "fig"});
    bytecopy(curbp->file_name, "notes.txt", NFILEN);
    EXPECT_EQ(filter_run("sort"), TRUE);
    EXPECT_EQ(buftext(curbp), "apple\nfig\npear");
    EXPECT_STREQ(curbp->file_name, "notes.txt");
    EXPECT_TRUE(curbp->flags & BF_CHANGED);
    // Every part of a compound command line reaches the output.
    EXPECT_EQ(filter_run("echo one; echo two"), TRUE);
    EXPECT_EQ(buftext(curbp), "one\ntwo");
    check_userfiles();
    check_rings();
}

TEST_F(SpawnTest, PipeLeavesNoWorkFilesOnAnyPath)
{
    userfiles();
    pipe_run("ls");           // succeeds or fails depending on the window code
    pipe_run("exit 4");
    // The repeat shows that an earlier failed run leaves nothing behind that changes the result.
    EXPECT_EQ(pipe_run("exit 4"), FALSE);
    check_userfiles();
    check_rings();
}

TEST_F(SpawnTest, PipeTwiceReplacesTheCommandBuffer)
{
    if (!have_readin(cwd))
        GTEST_SKIP() << "file reading not built yet";
    userfiles();
    settext({"text"});
    Buffer *start = curbp;
    for (const char *word : {"first", "second"}) {
        SCOPED_TRACE(word);
        int s = pipe_run((std::string("echo ") + word + "; echo out").c_str());
        // Only this one message means that the feature is absent; any other failure goes on to the
        // ASSERT.
        if (s != TRUE && std::strcmp(lastmesg, "[Not available yet]") == 0)
            GTEST_SKIP() << "windows not built yet";
        ASSERT_EQ(s, TRUE);
        EXPECT_STREQ(curbp->name, "command");
        EXPECT_EQ(buftext(curbp), std::string(word) + "\nout");
        EXPECT_TRUE(curbp->modes & MODE_VIEW);
        EXPECT_STREQ(curbp->file_name, "");
        // Counts the windows that show the command buffer. The second round must not leave a
        // second one on it.
        int shown = 0;
        for (Window *wp = wheadp; wp; wp = wp->next)
            shown += wp->buffer == curbp;
        EXPECT_EQ(shown, 1);
        check_userfiles();
    }
    EXPECT_EQ(start->window_count, 1);
    check_rings();
}

}  // namespace

// Filters and the outside world, as an attacker or a careless user would
// use them.

namespace {

int noop() { return 0; }

struct FilterOutsideTest : ::testing::Test {
    std::string tmp;
    void SetUp() override
    {
        editor_setup();
        term.kbd_close = noop;
        term.kbd_open = noop;
        termport.raw_off = noop;
        termport.raw_on = noop;
        char t[] = "/tmp/kqa4-tmpXXXXXX";
        tmp = mkdtemp(t);
        setenv("TMPDIR", tmp.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("TMPDIR");
        std::string rm = "rm -rf '" + tmp + "'";
        EXPECT_EQ(std::system(rm.c_str()), 0);
        editor_teardown();
    }
};

// A filter run on a narrowed buffer replaces the narrowed text only: the
// hidden lines above and below stay in the buffer.
TEST_F(FilterOutsideTest, FilterOfNarrowedBufferKeepsTheHiddenText)
{
    for (const char *l : {"top", "pear", "apple", "bottom"})
        addline(curbp, l);
    curwp->point_line = curbp->header->next->next;      // "pear"
    curwp->point_offset = 0;
    // The mark is at the start of "bottom" and point at the start of "pear", so the region is
    // exactly the two lines between.
    curwp->mark_line[0] = curwp->point_line->next->next;   // "bottom"
    curwp->mark_offset[0] = 0;
    ASSERT_EQ(narrow_to_region(FALSE, 1), TRUE);
    ASSERT_EQ(buftext(curbp), "pear\napple");
    ASSERT_EQ(filter_run("sort"), TRUE);
    // Had the filter seen all four lines, "bottom" and "top" would have been sorted in as well.
    EXPECT_EQ(buftext(curbp), "apple\npear");
    EXPECT_TRUE(curbp->flags & BF_NARROWED);
    EXPECT_TRUE(curbp->flags & BF_CHANGED);
    ASSERT_EQ(widen_from_region(FALSE, 1), TRUE);
    EXPECT_EQ(buftext(curbp), "top\napple\npear\nbottom");
    check_rings();
}

// $SHELL names a program: a path with blanks, quotes or a ";" in it is run
// as that one program, never split or interpreted by the shell.
TEST_F(FilterOutsideTest, IShellRunsTheNamedProgramExactly)
{
    // If a shell split this path at the semicolon, it would run "touch injected" in the current
    // directory. The test moves into tmp so that it can look for that file there.
    std::string dir = tmp + "/my shell;touch injected;'q'$x";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::string sh = dir + "/sh";
    // The script leaves a file beside itself, named after the path it was started by. The stream
    // closes at the end of this statement, before the script is run.
    std::ofstream(sh) << "#!/bin/sh\necho ran > \"$0.ran\"\n";
    ASSERT_EQ(chmod(sh.c_str(), 0700), 0);
    const char *old = std::getenv("SHELL");
    std::string saved = old ? old : "";
    setenv("SHELL", sh.c_str(), 1);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(tmp.c_str()), 0);
    int s = i_shell(FALSE, 1);
    // An EXPECT lets the test go on after a failure, so that SHELL is still restored below.
    EXPECT_EQ(chdir(here), 0);
    if (old)
        setenv("SHELL", saved.c_str(), 1);
    else
        unsetenv("SHELL");
    EXPECT_EQ(s, TRUE);
    EXPECT_EQ(access((sh + ".ran").c_str(), F_OK), 0);
    EXPECT_NE(access((tmp + "/injected").c_str(), F_OK), 0);
}

}  // namespace
