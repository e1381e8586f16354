// Model-based check of undo: random runs of real commands through the key
// bindings, then one undo at a time back to the start. After each undo the
// text must be byte for byte what it was before the command taken back.
#include "edit_helpers.h"

#include "command/bind.h"

#include <cstdint>
#include <cstdio>
#include <algorithm>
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

// The undo list as text, without the boundaries on top (a boundary there
// only says that a command began).
std::string records()
{
    std::ostringstream os;
    UndoRecord *rp = curbp->undo_head;
    while (rp && rp->type == UNDO_CMND)
        rp = rp->next;
    for (; rp; rp = rp->next) {
        os << rp->type << ' ' << rp->line << '/' << rp->offset << ' ' << rp->count << ' ';
        if (rp->type == UNDO_DSTR)
            os << escaped(std::string(reinterpret_cast<const char *>(rp->data), static_cast<std::size_t>(rp->count)));
        else
            os << static_cast<int>(rp->data[0]);
        os << '\n';
    }
    return os.str();
}

bool changed() { return (curbp->flags & BF_CHANGED) != 0; }

// Whether the newest undo step holds a change of text (not only a
// position or boundary).
bool step_changes()
{
    for (UndoRecord *rp = curbp->undo_head; rp && rp->type != UNDO_CMND; rp = rp->next)
        if (rp->type != UNDO_CPOS)
            return true;
    return false;
}

// The history as a user sees it: the text of every undo step, the steps
// after cur being the ones redo goes to. level counts the steps that
// changed text up to each; saved is the level at which the text was the
// file's (-1: none). snap: the undo list and point as they were when undo
// left a step, which redo must give back.
struct Model {
    struct Snap {
        bool known = false;
        std::string recs;
        long line = 0;
        std::int32_t off = 0;
    };
    std::vector<std::string> text;
    std::vector<int> level;
    std::vector<Snap> snap;
    std::size_t cur = 0;
    int saved = 0;

    void reset(const std::string &t, int sv)
    {
        text = {t};
        level = {0};
        snap = {Snap{}};
        cur = 0;
        saved = sv;
    }
    std::size_t top() const { return text.size() - 1; }
    // The steps past cur can no longer be reached.
    void forget_redo()
    {
        text.resize(cur + 1);
        level.resize(cur + 1);
        snap.resize(cur + 1);
        if (saved > level[cur])
            saved = -1;
    }
    void push(const std::string &t, bool changes)
    {
        forget_redo();
        text.push_back(t);
        level.push_back(level[cur] + (changes ? 1 : 0));
        snap.emplace_back();
        ++cur;
    }
    bool clean() const { return saved >= 0 && level[cur] == saved; }
    static Snap now()
    {
        return Snap{true, records(), getlinenum(curbp, curwp->point_line), curwp->point_offset};
    }
    // Undo took back n steps from cur; only the first one's undo list and
    // point are known.
    void undone(std::size_t n, const Snap &before)
    {
        if (n == 0)
            return;
        snap[cur] = before;
        for (std::size_t k = cur - n + 1; k < cur; ++k)
            snap[k].known = false;
        cur -= n;
    }
    // What is wrong after redo arrived at cur, or "".
    std::string check_redone() const
    {
        const Snap &s = snap[cur];
        if (!s.known)
            return "";
        Snap got = now();
        if (got.recs != s.recs)
            return "undo list after redo:\n" + got.recs + "want:\n" + s.recs;
        if (got.line != s.line || got.off != s.off)
            return "point after redo " + std::to_string(got.line) + "/" + std::to_string(got.off) +
                   " want " + std::to_string(s.line) + "/" + std::to_string(s.off);
        return "";
    }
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

    // After undo or redo: the text is the model's and the changed flag is
    // clear exactly at the saved level.
    static std::string compare(const Model &m, const char *what, bool flag_known)
    {
        std::ostringstream why;
        if (ringtext() != m.text[m.cur])
            why << what << " gave " << escaped(ringtext()) << " want " << escaped(m.text[m.cur]);
        else if (flag_known && changed() == m.clean())
            why << what << " left the changed flag " << (changed() ? "set" : "clear") << " at level "
                << m.level[m.cur] << ", saved " << m.saved;
        return why.str();
    }

    // Runs the steps from the given text, then undoes them one at a time,
    // redoes them all, and goes back and forth at random. Returns an empty
    // string, or what went wrong.
    std::string replay(const std::string &start, const std::vector<Step> &steps, int modes = 0,
                       unsigned seed = 1)
    {
        if (curbp->flags & BF_NARROWED)
            widen_from_region(FALSE, 1);
        curbp->flags &= static_cast<unsigned char>(~BF_CHANGED);
        load(start, 0, 0);
        delete_kill_ring(FALSE, 1);
        curbp->modes = modes;
        lastflag = thisflag = 0;
        Model m;
        m.reset(ringtext(), 0);
        std::ostringstream why;
        bool typing = false;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Step &s = steps[i];
            std::string was = ringtext();
            int g0 = groups();
            bool hadundo = curbp->undo_head != nullptr;
            Model::Snap snap = Model::now();
            fake->keys.clear();
            for (const char *cp = s.input; cp && *cp; ++cp)
                fake->keys.push_back(static_cast<unsigned char>(*cp));
            lastmesg[0] = 0;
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
                if (n > m.cur)
                    n = m.cur;
                if (s.f && s.n <= 0)
                    n = 0;
                std::string want = n ? m.text[m.cur - n] : was;
                if (now != want || g1 != g0 - static_cast<int>(n)) {
                    why << "step " << i << " (undo " << n << ") gave " << escaped(now) << " want "
                        << escaped(want);
                    return why.str();
                }
                m.undone(n, snap);
                std::string err = compare(m, "undo", hadundo && !(s.f && s.n <= 0));
                if (!err.empty())
                    return "step " + std::to_string(i) + ": " + err;
            } else if (s.key == keycode("^X<") && g1 == 0 && now == was) {
                // Narrowing forgets what came before.
                if (msg() == "[Buffer is narrowed]")
                    m.reset(now, changed() ? -1 : 0);
            } else if (g1 == g0 + 1) {
                m.push(now, step_changes());
                if (step_changes() && !changed())
                    return "step " + std::to_string(i) + " changed the text but not the flag";
            } else if (g1 != g0 || (now != was && !continues)) {
                char name[NCMDSTR];
                why << "step " << i << " (" << cmdstr(s.key, name) << ") made " << g1 - g0
                    << " undo steps, text " << escaped(was) << " -> " << escaped(now);
                return why.str();
            } else {
                m.text[m.cur] = now;     // typing on in the same step
                if (s.key == keycode("^X>") && msg() == "[Buffer is widened]")
                    m.forget_redo();
            }
        }
        for (std::size_t k = m.cur; k-- > 0;) {
            std::string was = ringtext();
            Model::Snap snap = Model::now();
            execute(keycode("^_"), FALSE, 1);
            if (ringtext() != m.text[k]) {
                why << "undo " << m.cur - k << " of " << m.cur << ": got " << escaped(ringtext())
                    << " want " << escaped(m.text[k]) << " (from " << escaped(was) << ")";
                return why.str();
            }
            check_rings();
            m.undone(1, snap);
            std::string err = compare(m, "undo to the start", true);
            if (!err.empty())
                return err;
        }
        if (groups() != 0)
            return "undo steps left over";
        // Redo all of it, with the records and point undo took back.
        while (m.cur < m.top()) {
            if (execute(keycode("M-^_"), FALSE, 1) != TRUE)
                return "redo " + std::to_string(m.cur + 1) + " failed: " + msg();
            ++m.cur;
            std::string err = compare(m, "redo to the end", true);
            if (err.empty())
                err = m.check_redone();
            if (!err.empty())
                return "redo " + std::to_string(m.cur) + " of " + std::to_string(m.top()) + ": " + err;
            check_rings();
        }
        if (execute(keycode("M-^_"), FALSE, 1) != FALSE || msg() != "[Nothing to redo]")
            return "redo past the end: " + msg();
        return wander(m, seed);
    }

    // Random undo, redo, motion, saving and the odd new change.
    std::string wander(Model &m, unsigned seed)
    {
        std::mt19937 rng(seed * 7919u + 13u);
        auto roll = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        static const char *const moves[] = {"^F", "^N", "M-<", "^E", "^P"};
        static const char *const edits[] = {"x", "^K", "^D", "^M", "M-U"};
        std::string trail;
        for (int i = 0; i < 40; ++i) {
            int r = roll(100);
            int f = FALSE, n = 1;
            if (r < 75 && roll(4) == 0) {
                f = TRUE;
                n = 1 + roll(3);
            }
            int g0 = groups();
            bool hadundo = curbp->undo_head != nullptr;
            Model::Snap snap = Model::now();
            std::string was = ringtext();
            lastmesg[0] = 0;
            std::string err;
            std::string what;
            if (r < 38) {
                what = "undo " + std::to_string(n);
                execute(keycode("^_"), f, n);
                m.undone(std::min<std::size_t>(static_cast<std::size_t>(n), m.cur), snap);
                err = compare(m, "undo", hadundo);
            } else if (r < 75) {
                what = "redo " + std::to_string(n);
                std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(n), m.top() - m.cur);
                int status = execute(keycode("M-^_"), f, n);
                if (k == 0) {
                    if (status != FALSE || msg() != "[Nothing to redo]" || ringtext() != was)
                        err = "redo with nothing to redo: " + msg();
                } else {
                    m.cur += k;
                    err = status == TRUE ? compare(m, "redo", true) : "redo failed: " + msg();
                    if (err.empty())
                        err = m.check_redone();
                }
            } else if (r < 85) {
                what = moves[roll(static_cast<int>(std::size(moves)))];
                execute(keycode(what.c_str()), FALSE, 1);
                err = compare(m, "a motion", false);
            } else if (r < 90) {
                what = "unmark";
                execute(keycode("M-~"), FALSE, 1);
                m.saved = m.level[m.cur];
                err = compare(m, "unmark", true);
            } else {
                what = edits[roll(static_cast<int>(std::size(edits)))];
                execute(keycode(what.c_str()), FALSE, 1);
                bool continues = what == "x" && trail.size() >= 3 && trail.compare(trail.size() - 3, 3, "x, ") == 0;
                if (groups() == g0 + 1) {
                    m.push(ringtext(), step_changes());
                    if (step_changes() && !changed())
                        err = "a change left the flag clear";
                } else if (continues && groups() == g0) {
                    m.text[m.cur] = ringtext();     // typing on in the same step
                } else if (ringtext() != was) {
                    err = "a change made no undo step";
                }
            }
            trail += what + ", ";
            check_rings();
            if (!err.empty())
                return "after " + trail + ": " + err;
        }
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
        std::string err = replay(start, steps, modes, seed);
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
