// Model-based check of undo: random runs of real commands through the key
// bindings, then one undo at a time back to the start. After each undo the
// text must be byte for byte what it was before the command taken back.
#include "edit_helpers.h"

#include "command/bind.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <vector>

namespace {

struct Step {
    int key;
    int f;
    int n;
    const char *input = nullptr;   // typed at the command's prompts
};

// The text as the ring holds it: every line ends with a break, the header
// (end of buffer) adds nothing. Lines hidden by a narrowing count too.
std::string ringtext()
{
    std::string s;
    auto add = [&](Line *lp) {
        s.append(reinterpret_cast<const char *>(ltext(lp)), static_cast<std::size_t>(lp->length));
        s += '\n';
    };
    for (Line *lp = curbp->narrow_top; lp; lp = lp->next)
        add(lp);
    for (Line *lp = curbp->header->next; lp != curbp->header; lp = lp->next)
        add(lp);
    for (Line *lp = curbp->narrow_bottom; lp; lp = lp->next)
        add(lp);
    return s;
}

// Undo steps held: runs of change records between command boundaries.
int groups()
{
    int g = 0;
    for (UndoRecord *rp = curbp->undo_head; rp; rp = rp->next)
        if (rp->type != UNDO_CMND && (rp->next == nullptr || rp->next->type == UNDO_CMND))
            ++g;
    return g;
}

bool selfinserting(int key) { return key >= 0x20 && key <= 0xff; }

std::string escaped(const std::string &s)
{
    std::string q;
    for (char c : s) {
        if (c == '\n')
            q += "\\n";
        else if (c == '\t')
            q += "\\t";
        else if (static_cast<unsigned char>(c) < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
            q += hex;
        } else
            q += c;
    }
    return "\"" + q + "\"";
}

std::string show(const std::vector<Step> &steps)
{
    std::ostringstream os;
    for (const Step &s : steps) {
        char name[NCMDSTR];
        os << "{keycode(\"" << cmdstr(s.key, name) << "\"), " << (s.f ? "TRUE" : "FALSE") << ", "
           << s.n;
        if (s.input)
            os << ", " << escaped(s.input);
        os << "}, ";
    }
    return os.str();
}

const char *const starts[] = {
    "",
    "alpha beta gamma\n  delta epsilon\nlast line without a break",
    "one two three\n\nfour five\n\n",
    "\tindented\ttabs  \t\nword word word word word word word word word word word word word word "
    "word word word word word word word word word word word word word word word word\n"
    "  \t mixed \t  blanks\t\n\n\n   \nend",
};

struct UndoFuzz : EditTest {
    void SetUp() override
    {
        EditTest::SetUp();
        fillcol = 24;
        tabsize = 8;
    }
    void TearDown() override
    {
        fillcol = 72;
        tabsize = 8;
        stabsize = 0;
        EditTest::TearDown();
    }

    // Runs the steps from the given text, then undoes them one at a time.
    // Returns an empty string, or what went wrong.
    std::string replay(const std::string &start, const std::vector<Step> &steps, int modes = 0)
    {
        if (curbp->flags & BF_NARROWED)
            widen_from_region(FALSE, 1);
        load(start, 0, 0);
        delete_kill_ring(FALSE, 1);
        curbp->modes = modes;
        lastflag = thisflag = 0;
        std::vector<std::string> before;    // text before each undo step
        std::ostringstream why;
        bool typing = false;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Step &s = steps[i];
            std::string was = ringtext();
            int g0 = groups();
            fake->keys.clear();
            for (const char *cp = s.input; cp && *cp; ++cp)
                fake->keys.push_back(static_cast<unsigned char>(*cp));
            execute(s.key, s.f, s.n);
            fake->keys.clear();
            std::string now = ringtext();
            int g1 = groups();
            bool continues = typing && selfinserting(s.key);
            typing = selfinserting(s.key);
            if (s.key == keycode("^_")) {
                // Undo in the middle of the run: back to the text before
                // the last steps not yet undone.
                std::size_t n = s.f ? static_cast<std::size_t>(s.n > 0 ? s.n : 0) : 1;
                if (n > before.size())
                    n = before.size();
                if (s.f && s.n <= 0)
                    n = 0;
                std::string want = n ? before[before.size() - n] : was;
                before.resize(before.size() - n);
                if (now != want || g1 != g0 - static_cast<int>(n)) {
                    why << "step " << i << " (undo " << n << ") gave " << escaped(now) << " want "
                        << escaped(want);
                    return why.str();
                }
            } else if (s.key == keycode("^X<") && g1 == 0 && now == was)
                before.clear();   // narrowing forgets what came before
            else if (g1 == g0 + 1)
                before.push_back(was);
            else if (g1 != g0 || (now != was && !continues)) {
                char name[NCMDSTR];
                why << "step " << i << " (" << cmdstr(s.key, name) << ") made " << g1 - g0
                    << " undo steps, text " << escaped(was) << " -> " << escaped(now);
                return why.str();
            }
        }
        for (std::size_t k = before.size(); k-- > 0;) {
            std::string was = ringtext();
            execute(keycode("^_"), FALSE, 1);
            if (ringtext() != before[k]) {
                why << "undo " << before.size() - k << " of " << before.size() << ": got "
                    << escaped(ringtext()) << " want " << escaped(before[k]) << " (from "
                    << escaped(was) << ")";
                return why.str();
            }
            check_rings();
        }
        if (groups() != 0)
            return "undo steps left over";
        return "";
    }
};

// Commands to choose from, with a count flag where counts matter.
const int plain[] = {
    'a', 'b', 'x', ' ', '.', 'Q', '{', '}', '#',
};
const char *const cmds[] = {
    "^M", "^O", "^D", "^H", "^K", "^W", "M- ", "M-W", "^Y", "M-Y", "^T", "M-U", "M-L",
    "M-C", "^X^U", "^X^L", "M-)", "M-(", "^X^T", "^X^D", "^X^E", "^X^O", "M-D", "M-^H",
    "M-Q", "M->", "M-<", "^N", "^P", "^F", "^B", "^E", "^A", "M-G", "^I", "^J",
    "^C", "^X^X", "M-F", "M-B", "M-N", "M-P", "M-^W", "^XY", "^X2", "^XO", "^X1",
    "^X<", "^X>", "^_",
};

Step pick(std::mt19937 &rng)
{
    auto roll = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    if (roll(3) == 0) {
        int c = plain[roll(static_cast<int>(std::size(plain)))];
        return roll(8) == 0 ? Step{c, TRUE, roll(4)} : Step{c, FALSE, 1};
    }
    if (roll(12) == 0) {
        // Commands that ask: replace-string, quote-character, insert-string.
        // Replies end with ESC; ^Q puts a line break into one.
        static const char *const replaces[] = {"a\x1b" "QQ\x1b", "b \x1b\x1b", "x\x1b" "z\x11\rz\x1b",
                                               " \x1b\t\x1b"};
        static const char *const quotes[] = {"y", "\r", "\t"};
        static const char *const strings[] = {"insert-string\x1b" "ab c\x1b",
                                              "insert-string\x1b" "a\x11\rb\x1b"};
        switch (roll(3)) {
        case 0:
            return {keycode("M-R"), FALSE, 1, replaces[roll(4)]};
        case 1:
            return {keycode("^Q"), FALSE, 1 + roll(2), quotes[roll(3)]};
        default:
            return {keycode("M-X"), FALSE, 1, strings[roll(2)]};
        }
    }
    int key = keycode(cmds[roll(static_cast<int>(std::size(cmds)))]);
    if (key == keycode("M-G"))
        return {key, TRUE, 1 + roll(12)};
    if (roll(3) == 0)
        return {key, TRUE, roll(7) - 2};   // counts from -2 to 4
    return {key, FALSE, 1};
}

TEST_F(UndoFuzz, RandomCommandsUndoExactly)
{
    // KADRE_UNDO_SEEDS and KADRE_UNDO_LEN widen the search by hand.
    const char *ev = std::getenv("KADRE_UNDO_SEEDS");
    unsigned seeds = ev ? static_cast<unsigned>(std::atoi(ev)) : 48;
    const char *lv = std::getenv("KADRE_UNDO_LEN");
    int base = lv ? std::atoi(lv) : 40;
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        std::mt19937 rng(seed);
        const std::string start = starts[seed % std::size(starts)];
        std::vector<Step> steps;
        int len = base + static_cast<int>(rng() % static_cast<unsigned>(base));
        for (int i = 0; i < len; ++i)
            steps.push_back(pick(rng));
        // Some runs type over the text, some in C mode.
        int modes = seed % 5 == 0 ? MODE_OVER : seed % 7 == 0 ? MODE_CMODE : 0;
        fillcol = 12 + static_cast<int>(seed % 3) * 20;
        tabsize = seed % 4 == 0 ? 4 : 8;
        stabsize = seed % 6 == 0 ? 4 : 0;
        std::string err = replay(start, steps, modes);
        if (!err.empty()) {
            ADD_FAILURE() << err << "\nseed " << seed << ", modes " << modes << ", start " << escaped(start)
                          << "\nsteps: " << show(steps);
            break;
        }
    }
}

// Sequences the random runs found, kept as fixed cases.
TEST_F(UndoFuzz, FoundSequences)
{
    auto k = [](const char *name, int f = FALSE, int n = 1) { return Step{keycode(name), f, n}; };
    const Step x{'x', FALSE, 1};
    struct Case {
        const char *name;
        const char *start;
        std::vector<Step> steps;
    } cases[] = {
        // Typing at the end of the buffer makes a new last line: undo must
        // take its line end back too.
        {"typing past a last line without a break", "abc", {k("M->"), x, x}},
        {"typing into an empty buffer", "", {x, k("^M"), x}},
        {"typing past an empty last line", "abc\n", {k("M->"), x, k("^B"), x}},
        {"yank at the end", "one\ntwo", {k("^K", TRUE, 1), k("M->"), k("^Y"), k("^Y", TRUE, 2)}},
        {"yank pop at the end", "one\ntwo", {k("^K"), k("^N"), k("^K", TRUE, 1), k("M->"), k("^Y"), k("M-Y")}},
        {"open line at the end", "abc", {k("M->"), k("^O", TRUE, 2), x}},
        // Typing right after a change is its own undo step.
        {"typing after a kill", "one two\nthree", {k("^F"), k("^K"), x, x, k("^D"), x}},
        // Paragraph fill puts the old lines back line by line.
        {"fill in the middle", "keep\n\naa bb cc dd ee ff gg hh ii jj kk ll\nmm nn\n\nz",
         {k("^N", TRUE, 2), k("M-Q"), k("M-<"), k("M-Q")}},
        {"fill at the end", "aa bb cc dd ee ff gg hh ii jj kk ll mm nn oo pp",
         {k("M-Q"), k("M->"), x}},
        // Records count lines from the first line shown.
        {"narrowed edits undone after widening", "one\ntwo\nthree\nfour",
         {k("^N"), k("M- "), k("^N", TRUE, 2), k("^X<"), k("^E"), x, k("^K"), k("^X>"), x}},
        {"edits before narrowing", "one\ntwo\nthree\nfour",
         {k("^N", TRUE, 3), x, k("M-<"), k("^N"), k("M- "), k("^N", TRUE, 2), k("^X<"), x}},
    };
    for (const Case &c : cases) {
        std::string err = replay(c.start, c.steps);
        EXPECT_EQ(err, "") << c.name << "\nsteps: " << show(c.steps);
    }
}

// A string inserted at the end of the buffer, as insert-string and replace do.
TEST_F(UndoFuzz, StringInsertedAtTheEnd)
{
    for (const char *s : {"foo", "foo\r", "\rfoo", "\r\r", "a\rb\rc"}) {
        for (const char *start : {"", "abc", "abc\n"}) {
            load(start, 0, 0);
            std::string was = ringtext();
            curwp->point_line = curbp->header;
            curwp->point_offset = 0;
            undo_insert(UNDO_CMND, 0, nullptr);
            ASSERT_EQ(linstr(s), TRUE);
            ASSERT_EQ(undo(FALSE, 1), TRUE);
            EXPECT_EQ(ringtext(), was) << escaped(s) << " after " << escaped(start);
            check_rings();
        }
    }
}

} // namespace
