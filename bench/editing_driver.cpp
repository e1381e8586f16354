// Benchmark driver for editing: reads a file with the editor's own reader,
// then feeds scripted keys through the real edit loop (redisplay, mode line
// and undo records included) onto a terminal that discards its output, and
// saves. Prints one line per step: name, seconds, keys, and a note.
#include "command/bind.h"
#include "command/commands.h"
#include "command/main.h"
#include "display/display.h"
#include "files/files.h"
#include "text/text.h"

#include "null_term.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

static int probe(int, int)
{
    editexit(0);
    return TRUE;
}

using Clock = std::chrono::steady_clock;

static double since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

static long lineno()
{
    long n = 1;
    for (Line *lp = curbp->header->next; lp != curbp->header && lp != curwp->point_line; lp = lp->next)
        ++n;
    return n;
}

// Runs the keys through the edit loop, which ends at the probe key.
static void step(const char *name, const std::vector<int> &keys, const char *note = "")
{
    script.assign(keys.begin(), keys.end());
    script.push_back(keycode("FN1"));
    eexitflag = FALSE;
    auto t0 = Clock::now();
    editloop();
    double secs = since(t0);
    std::printf("%s %.6f %zu line %ld, %s%s\n", name, secs, keys.size(), lineno(),
                lastmesg, note);
}

static std::vector<int> repeat(int key, int n) { return std::vector<int>(static_cast<std::size_t>(n), key); }

// driver FILE OUTFILE
int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    script_end = keycode("FN9");   // never reached: each step ends in the probe
    install();
    initchars();
    if (vtinit() != TRUE || edinit(mainbuf) != TRUE)
        return 1;
    recover_init();      // recovery files kept, as in the editor
    addbind(keycode("FN1"), BIND_COMMAND, probe, nullptr);

    auto t0 = Clock::now();
    int s = readin(argv[1], FALSE);
    update(TRUE);
    double secs = since(t0);
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("open %.6f 0 %s\n", secs, lastmesg);
    std::printf("rss %ld 0 peak KiB after reading\n", ru.ru_maxrss);
    if (s != TRUE)
        return 1;
    // Saving goes to another file so that the input stays as it was.
    bytecopy(curbp->file_name, argv[2], NFILEN - 1);

    std::vector<int> typing;
    for (int i = 0; i < 1000; ++i)
        typing.push_back(i % 10 == 9 ? ' ' : 'a' + i % 26);
    step("end", {keycode("M->")});
    step("type", typing);
    step("delete", repeat(keycode("^H"), 1000));
    step("undo", {keycode("^_")});
    std::vector<int> pages;
    for (int i = 0; i < 10; ++i) {
        pages.push_back(keycode("^Z"));
        pages.push_back(keycode("^V"));
    }
    step("page", pages);
    posflag = TRUE;
    std::vector<int> moves = repeat(keycode("^P"), 100);
    std::vector<int> downs = repeat(keycode("^N"), 100);
    moves.insert(moves.end(), downs.begin(), downs.end());
    step("posflag", moves, " ($posflag on)");
    posflag = FALSE;
    step("save", {keycode("^X^S")});
    recover_cleanup();
    return 0;
}
