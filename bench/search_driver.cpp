// Benchmark driver for searching: loads a file into a buffer with the line
// primitives, then times literal search, MAGIC search and replace-all
// through the editor's own commands. Keys for the prompts come from a
// scripted queue; output goes nowhere.
#include "command/main.h"
#include "command/commands.h"
#include "display/display.h"
#include "search/search.h"
#include "text/text.h"
#include "text/utf8.h"

#include "null_term.h"

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

static bool load(const char *path)
{
    std::FILE *fp = std::fopen(path, "rb");
    if (!fp)
        return false;
    char *line = nullptr;
    std::size_t cap = 0;
    ssize_t n;
    while ((n = getline(&line, &cap, fp)) > 0) {
        if (line[n - 1] == '\n')
            --n;
        if (addline_n(curbp, line, static_cast<std::int32_t>(n)) != TRUE)
            return false;
    }
    std::free(line);
    std::fclose(fp);
    return true;
}

static void top()
{
    curwp->point_line = curbp->header->next;
    curwp->point_offset = 0;
}

static void keys(const char *s)
{
    for (; *s; ++s)
        script.push_back(static_cast<unsigned char>(*s));
    script.push_back(0x1b);
}

static double timed(int (*cmd)(int, int), int *status)
{
    auto t0 = std::chrono::steady_clock::now();
    *status = cmd(FALSE, 1);
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

static long lineno()
{
    long n = 1;
    for (Line *lp = curbp->header->next; lp != curwp->point_line; lp = lp->next)
        ++n;
    return n;
}

// driver FILE MODE PATTERN [REPLACEMENT]; MODE is literal, magic or replace.
int main(int argc, char **argv)
{
    if (argc < 4)
        return 2;
    install();
    initchars();
    // KADRE_BENCH_UTF8 set: the editor works in characters, as under a
    // UTF-8 locale.
    if (std::getenv("KADRE_BENCH_UTF8") && std::setlocale(LC_CTYPE, "C.UTF-8"))
        utf8 = true;
    if (edinit(mainbuf) != TRUE || !load(argv[1]))
        return 1;
    undoflag = FALSE;     // measure the search, not the undo records
    top();
    std::string mode = argv[2];
    if (mode == "magic")
        curbp->modes |= MODE_MAGIC;
    int s = FALSE;
    double secs;
    if (mode == "replace") {
        curbp->modes |= MODE_MAGIC;
        keys(argv[3]);
        keys(argc > 4 ? argv[4] : "");
        secs = timed(replace_string, &s);
        std::printf("%.3f %d %s\n", secs, s, lastmesg);
    } else {
        keys(argv[3]);
        secs = timed(search_forward, &s);
        std::printf("%.3f %d line %ld\n", secs, s, lineno());
    }
    return s == TRUE ? 0 : 1;
}
