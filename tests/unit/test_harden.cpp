// Runaway input: hooks that set themselves off, procedures that nest
// without end, loops and counts stopped by the abort key, messages without
// end, and a counted command that runs out of memory.
#include "fake_term.h"

#include "command/bind.h"
#include "command/commands.h"
#include "command/keyboard.h"
#include "command/main.h"
#include "edit/edit.h"
#include "language/language.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct HardenTest : ::testing::Test {
    void SetUp() override
    {
        editor_setup();
        varinit();
        for (int i = 0; i < uv_global->size; ++i) {
            if (uv_global->vars[i].value)
                release(uv_global->vars[i].value);
            uv_global->vars[i] = UserVar{};
        }
        uv_head = uv_global;
        initbind();
        macbug = FALSE;
        execlevel = 0;
        mstore = FALSE;
        bstore = nullptr;
        nestwarned = FALSE;
        saved_waiting = termport.bytes_waiting;
        // Keys pushed on the fake terminal count as typed ahead.
        termport.bytes_waiting = [] { return static_cast<int>(fake->keys.size()); };
    }
    void TearDown() override
    {
        termport.bytes_waiting = saved_waiting;
        heap_limit = 0;
        EXPECT_EQ(uv_head, uv_global);
        editor_teardown();
    }
    int run(const std::vector<std::string> &lines)
    {
        Buffer *bp = bfind("t.cmd", TRUE, 0);
        EXPECT_NE(bp, nullptr);
        bclear(bp);
        for (const auto &l : lines)
            addline(bp, l.c_str());
        return dobuf(bp);
    }
    static double seconds_since(std::chrono::steady_clock::time_point t)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    }
    int (*saved_waiting)() = nullptr;
};

TEST_F(HardenTest, HookThatSwitchesBuffersIsNotReentered)
{
    ASSERT_EQ(run({"store-procedure h",
                   "  set %calls &add %calls 1",
                   "  next-buffer",
                   "!endm",
                   "set %calls 0",
                   "select-buffer b1",
                   "select-buffer b2",
                   "select-buffer main",
                   "set $bufhook h",
                   "set $exbhook h"}),
              TRUE);
    EXPECT_EQ(run({"select-buffer foo"}), TRUE);
    // The exit hook runs h once; h's own switch runs the entry hook, which
    // is h again but already running: each hook ran at most once.
    int calls = std::atoi(gtusr("calls"));
    EXPECT_GE(calls, 1);
    EXPECT_LE(calls, 2);
    check_rings();
}

TEST_F(HardenTest, NestingTooDeepIsReportedOnceAndEndsAtOnce)
{
    // Two calls per level: without the failure climbing out at once this
    // would be 2^100 calls.
    auto start = std::chrono::steady_clock::now();
    std::string before = fake->log;
    EXPECT_EQ(run({"store-procedure p", "  p", "  p", "!endm", "p"}), FALSE);
    EXPECT_LT(seconds_since(start), 2.0);
    EXPECT_STREQ(lastmesg, "%Procedures nested too deeply");
    std::string sent = fake->log.substr(before.size());
    std::size_t n = 0;
    for (std::size_t at = 0; (at = sent.find("nested too deeply", at)) != std::string::npos; ++at)
        ++n;
    EXPECT_EQ(n, 1u);
    EXPECT_TRUE(exec_error);
}

TEST_F(HardenTest, MessagesPerKeyStopAtAScreenful)
{
    std::size_t start = fake->log.size();
    for (int i = 0; i < 10; ++i)
        mlwrite("message %d", i);
    std::size_t ten = fake->log.size() - start;
    for (int i = 0; i < 10000; ++i)
        mlwrite("message %d", i);
    std::size_t all = fake->log.size() - start;
    EXPECT_LT(all, ten * 4);
    EXPECT_STREQ(lastmesg, "message 9999");
    // The next key wait shows the message in force.
    mlnewkey();
    EXPECT_EQ(fake->grid[static_cast<std::size_t>(term.rows)].substr(0, 12), "message 9999");
    mlerase();
    for (int i = 0; i < 100; ++i)
        mlwrite("again %d", i);
    mlerase();
    mlnewkey();
    EXPECT_EQ(fake->grid[static_cast<std::size_t>(term.rows)].find_first_not_of(' '), std::string::npos);
}

TEST_F(HardenTest, AbortKeyEndsAnEndlessLoopKeepingWhatWasDone)
{
    fake->keys.push_back('q');       // typed ahead: waits for the edit loop
    fake->keys.push_back(7);
    auto start = std::chrono::steady_clock::now();
    abort_reset();
    EXPECT_EQ(run({"set %n 0", "!while TRUE", "  set %n &add %n 1", "!endwhile"}), ABORT);
    EXPECT_LT(seconds_since(start), 1.0);
    EXPECT_STREQ(lastmesg, "[Aborted]");
    EXPECT_FALSE(exec_error);        // no "Macro Failed" pause on top
    EXPECT_GT(std::atoi(gtusr("n")), 0);
    EXPECT_TRUE(fake->keys.empty());
    EXPECT_EQ(get_key(), 'q');
}

TEST_F(HardenTest, AbortKeyEndsCountedCommandsFromACommandLine)
{
    const char *lines[] = {"2147483647 open-line", "2147483647 newline", "2147483647 insert-string x",
                           "2147483647 next-buffer"};
    bfind("other", TRUE, 0);
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        fake->keys.push_back(7);
        abort_reset();
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(run({line}), ABORT);
        EXPECT_LT(seconds_since(start), 1.0);
        EXPECT_STREQ(lastmesg, "[Aborted]");
        check_rings();
    }
}

TEST_F(HardenTest, CountedCommandOutOfMemoryKeepsTheBuffer)
{
    ASSERT_EQ(linstr("keep me"), TRUE);
    undo_insert(UNDO_CMND, 0, nullptr);
    heap_limit = heap_inuse() + (1u << 20);
    abort_reset();
    EXPECT_EQ(open_line(TRUE, INT_MAX), FALSE);
    EXPECT_STREQ(lastmesg, "%Out of memory");
    heap_limit = 0;
    check_rings();
    Line *first = curbp->header->next;
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(ltext(first)), static_cast<std::size_t>(first->length)),
              "keep me");
    EXPECT_GT(getlinenum(curbp, curbp->header), 1000);
}

} // namespace

namespace {

TEST_F(HardenTest, PercentAloneNamesNoVariable)
{
    // Found by fuzzing: "%" made a variable with an empty name, which the
    // next new variable took for a free entry, dropping its value.
    EXPECT_EQ(run({"set % 5"}), FALSE);
    EXPECT_STREQ(lastmesg, "\n%Macro Failed in < t.cmd> at line 1");
    exec_error = FALSE;
    EXPECT_EQ(run({"set %a 1", "set %b 2", "set %a 3"}), TRUE);
    EXPECT_STREQ(gtusr("a"), "3");
    EXPECT_STREQ(gtusr("b"), "2");
    EXPECT_STREQ(gtusr(""), "ERROR");
}

} // namespace
