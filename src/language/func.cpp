// The built-in functions of the command language ("&name") and the
// random-number generator.
#include "language/language.h"

#include "command/bind.h"
#include "command/keyboard.h"
#include "command/main.h"
#include "display/display.h"
#include "edit/edit.h"
#include "search/search.h"
#include "text/text.h"
#include "text/utf8.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A function is known elsewhere by its index in this table. The case numbers in numeric,
// numcompute and compute are those indexes, so inserting or moving an entry shifts the meaning of
// the cases after it.
struct Func {
    const char *name;
    int nargs;
};

// Sorted by name; looked up by their first three letters.
constexpr Func funcs[] = {
    {"abbrev", 1}, {"abs", 1},      {"add", 2},      {"and", 2},      {"ascii", 1},
    {"band", 2},   {"bind", 1},     {"bnot", 1},     {"bor", 2},      {"bxor", 2},
    {"call", 1},   {"cat", 2},      {"chr", 1},      {"divide", 2},   {"env", 1},
    {"equal", 2},  {"exist", 1},    {"find", 1},     {"greater", 2},  {"group", 1},
    {"gtc", 0},    {"gtk", 0},      {"indirect", 1}, {"isnum", 1},    {"left", 2},
    {"length", 1}, {"less", 2},     {"lower", 1},    {"mid", 3},      {"mkcol", 1},
    {"mkline", 1}, {"modulo", 2},   {"negate", 1},   {"not", 1},      {"or", 2},
    {"reverse", 1}, {"right", 2},   {"rnd", 1},      {"sequal", 2},   {"sgreater", 2},
    {"sindex", 2}, {"sless", 2},    {"slower", 2},   {"subtract", 2}, {"supper", 2},
    {"times", 2},  {"trim", 1},     {"true", 1},     {"upper", 1},    {"xlate", 3},
};
constexpr int NFUNCS = sizeof funcs / sizeof funcs[0];
// Adding or removing a name stops the build here until the count is changed, which is the moment
// to renumber the cases too: 0 is abbrev, 49 is xlate.
static_assert(NFUNCS == 50);

constexpr int MAXNEST = 256;  // function calls nested inside one another
int nesting = 0;
bool toodeep = false;        // the bound was hit: every enclosing call fails

// Shared by the functions that build a text, so a returned pointer holds good until the next such
// call. Nested calls do not disturb one another because arguments are read into buffers of their
// own first.
char result[NFILEN];          // results built as new texts
char xlresult[NSTRING];       // the result of &xlate

// Three letters are enough to tell the names apart, so "sub" finds subtract. The comparison
// includes the NUL of a shorter name, so "or" matches but "orx" does not.
int lookup(const char *name) { return findname(funcs, NFUNCS, name, 3); }

const char *num(long v) { return long_asc(v); }

// Keeps the low 32 bits by going through unsigned types, where overflow is defined: 2147483647 + 1
// comes out as -2147483648.
int wrap(long long v) { return static_cast<int>(static_cast<unsigned int>(static_cast<unsigned long long>(v))); }

// max does not count the NUL, so it may be at most NFILEN - 1. Longer texts are cut.
const char *copyout(const char *s, std::size_t max)
{
    std::size_t n = std::strlen(s);
    if (n > max)
        n = max;
    std::memcpy(result, s, n);
    result[n] = 0;
    return result;
}

// &upper and &lower: by bytes and the tables, or in UTF-8 mode by
// characters, whose other forms may be longer or shorter.
static const char *recase(char *a, int how)
{
    if (!utf8)
        return copyout(how == CASE_UPPER ? mkupper(a) : mklower(a), NFILEN - 1);
    u8strcase(a, result, NFILEN, how);
    return result;
}

// which selects the line number (nonzero) or the column (0). A missing mark gives "0" for the line
// but "-1" for the column.
const char *markinfo(int which, const char *arg)
{
    int m = asc_int(arg);
    if (m < 0 || m >= NMARKS || curwp->mark_line[m] == nullptr) {
        mlwrite("No mark %d in this window", m);
        return which ? "0" : "-1";
    }
    if (which)
        return num(getlinenum(curbp, curwp->mark_line[m]));
    return num(findcol(curwp->mark_line[m], curwp->mark_offset[m]));
}

const char *callproc(const char *name)
{
    char bname[NBUFN];
    procname(bname, name);
    Buffer *bp = bfind(bname, FALSE, 0);
    if (bp == nullptr)
        return errorm;
    // clexec makes the prompt readers take arguments from the command line. It is put back
    // afterwards because the caller may have been running interactively.
    int oldclexec = clexec;
    clexec = TRUE;
    dobuf(bp);
    clexec = oldclexec;
    // The procedure's value is what rval holds once dobuf returns, copied because a later
    // procedure can change it.
    return copyout(rval, NSTRING - 1);
}

// Gives 1 to |n|, or 0 for n = 0, when the seed still advances. With seed 1, ernd returns 16807,
// and for n = 6 the result is 16807 % 6 + 1 = 2.
int compute_rnd(int n)
{
    long r = ernd();
    long m = n < 0 ? -static_cast<long>(n) : n;
    if (m == 0)
        return 0;
    return static_cast<int>(r % m + 1);
}

// Whether function fi reads its arguments only as numbers and gives a
// number or a truth (numcompute); the others take texts (compute).
constexpr bool numeric(int fi)
{
    switch (fi) {
    // An index listed here needs its own case in numcompute, or the call gives ERROR. &chr (12)
    // stays out although it reads a number, because its value is a text.
    case 1: case 2: case 5: case 7: case 8: case 9: case 13: case 15:
    case 18: case 26: case 31: case 32: case 37: case 43: case 45: case 47:
        return true;
    default:
        return false;
    }
}

// callvalue reads numeric arguments into an array of two, so a numeric function with three is
// refused at compile time.
constexpr bool numeric_args_fit()
{
    for (int fi = 0; fi < NFUNCS; ++fi)
        if (numeric(fi) && funcs[fi].nargs > 2)
            return false;
    return true;
}
static_assert(numeric_args_fit());

FuncValue number(long long v) { return FuncValue{nullptr, wrap(v)}; }
FuncValue truth(bool b) { return FuncValue{ltos(b), 0}; }

FuncValue numcompute(int fi, int na, int nb)
{
    switch (fi) {
    // Widened before negating, since -2147483648 has no positive int. It wraps back to itself.
    case 1: return number(na < 0 ? -static_cast<long long>(na) : na);
    case 2: return number(static_cast<long long>(na) + nb);
    case 5: return number(na & nb);
    case 7: return number(~na);
    case 8: return number(na | nb);
    case 9: return number(na ^ nb);
    case 13:
    case 31:
        if (nb == 0) {
            mlwrite("%%Division by Zero is illegal");
            return FuncValue{errorm, 0};
        }
        // -2147483648 / -1 would overflow in int arithmetic, so the quotient is a widened negation
        // and the remainder is 0.
        if (nb == -1)   // the one quotient that overflows wraps
            return number(fi == 13 ? -static_cast<long long>(na) : 0);
        return number(fi == 13 ? na / nb : na % nb);
    case 15: return truth(na == nb);
    case 18: return truth(na > nb);
    case 26: return truth(na < nb);
    case 32: return number(-static_cast<long long>(na));
    case 37: return number(compute_rnd(na));
    case 43: return number(static_cast<long long>(na) - nb);
    case 45: return number(static_cast<long long>(na) * nb);
    case 47: return truth(na == 42);
    default: return FuncValue{errorm, 0};
    }
}

// a, b and c are callvalue's own writable buffers, which some cases change in place. Arguments a
// function does not take are empty.
const char *compute(int fi, char *a, char *b, char *c)
{
    int na = asc_int(a), nb = asc_int(b);
    switch (fi) {
    case 0: return copyout(fixnull(ab_lookup(a)), NFILEN - 1);
    // Both arguments were evaluated before this point, so a false first one does not spare the
    // second its side effects.
    case 3: return ltos(stol(a) && stol(b));
    case 4: return num(static_cast<unsigned char>(a[0]));
    case 6: return copyout(transbind(a), NFILEN - 1);
    case 10: return callproc(a);
    case 11: {
        // The first text is cut to NSTRING - 1 bytes and the second gets the room left, so the sum
        // always fits.
        std::size_t la = std::strlen(a);
        if (la > NSTRING - 1)
            la = NSTRING - 1;
        std::memcpy(result, a, la);
        bytecopy(result + la, b, NSTRING - 1 - la);
        return result;
    }
    case 12:
        // Only the low byte counts: 321 gives "A" (65), and 256 gives the empty text.
        result[0] = static_cast<char>(na & 0xff);
        result[1] = 0;
        return result;
    case 14: return copyout(fixnull(std::getenv(a)), NFILEN - 1);
    case 16: {
        std::FILE *fp = std::fopen(a, "r");
        if (fp)
            std::fclose(fp);
        return ltos(fp != nullptr);
    }
    case 17: return copyout(fixnull(flook(a, TRUE)), NFILEN - 1);
    case 19:
        if (na < 0 || na > 9)
            return errorm;
        return copyout(fixnull(na == 0 && grpmatch[0] == nullptr ? patmatch : grpmatch[na]), NFILEN - 1);
    case 20: {
        char kbuf[NCMDSTR + 1];
        return copyout(cmdstr(getcmd(), kbuf), NCMDSTR);
    }
    case 21:
        result[0] = static_cast<char>(tgetc());
        result[1] = 0;
        return result;
    // The argument has already been evaluated once; its text is now evaluated as a token, so one
    // that yields "%x" gives the value of %x.
    case 22: {
        char tok[NSTRING];
        bytecopy(tok, a, NSTRING - 1);
        const char *v = getval(tok);
        return copyout(v ? v : errorm, NFILEN - 1);
    }
    case 23: return ltos(is_num(a));
    case 24: {
        int len = static_cast<int>(std::strlen(a));
        return copyout(a, nb <= 0 ? 0 : static_cast<std::size_t>(nb < len ? nb : len));
    }
    case 25: return num(static_cast<long>(std::strlen(a)));
    case 27: return recase(a, CASE_LOWER);
    case 28: {
        int len = static_cast<int>(std::strlen(a));
        if (len == 0)
            return "";
        // Positions count from 1, and one outside the text becomes the last character. For
        // "abcdef", start 3 and count 2 give "cd", while start 9 gives "f".
        int start = nb;
        if (start < 1 || start > len)
            start = len;
        int cnt = asc_int(c);
        if (cnt <= 0)
            return "";
        int avail = len - (start - 1);
        return copyout(a + start - 1, static_cast<std::size_t>(cnt < avail ? cnt : avail));
    }
    case 29: return markinfo(0, a);
    case 30: return markinfo(1, a);
    case 33: return ltos(!stol(a));
    case 34: return ltos(stol(a) || stol(b));
    case 35:
        copyout(a, NFILEN - 1);
        return strrev(result);
    case 36: {
        int len = static_cast<int>(std::strlen(a));
        // A negative count, like one that is too large, takes the whole text; 0 takes nothing.
        if (nb < 0 || nb > len)
            nb = len;
        return copyout(a + len - nb, NFILEN - 1);
    }
    case 38: return ltos(std::strcmp(a, b) == 0);
    case 39: return ltos(std::strcmp(a, b) > 0);
    case 40: return num(sindex(a, b));
    case 41: return ltos(std::strcmp(a, b) < 0);
    case 42: setlower(a, b); return "";
    case 44: setupper(a, b); return "";
    case 46: return copyout(trimstr(a), NFILEN - 1);
    case 48: return recase(a, CASE_UPPER);
    // A character found in b is replaced by the one at the same position in c, or kept when c is
    // too short: "cab" with "abc" and "xy" becomes "cxy".
    case 49: {
        std::size_t lc = std::strlen(c);
        std::size_t i = 0;
        for (; a[i] && i < NSTRING - 1; ++i) {
            char ch = a[i];
            if (const char *p = std::strchr(b, ch); p && ch) {
                std::size_t at = static_cast<std::size_t>(p - b);
                if (at < lc)
                    ch = c[at];
            }
            xlresult[i] = ch;
        }
        xlresult[i] = 0;
        return xlresult;
    }
    default:
        return errorm;
    }
}

} // namespace

int func_count() { return NFUNCS; }
const char *func_name(int i) { return i >= 0 && i < NFUNCS ? funcs[i].name : nullptr; }

long ernd()
{
    long s = seed;
    // Computes 16807 * s modulo 2147483647 without a large product, as 2147483647 = 127773 * 16807
    // + 2836. The difference may be negative, hence the correction: s = 127773 gives -2836, then
    // 2147480811.
    s = 16807 * (s % 127773) - 2836 * (s / 127773);
    if (s <= 0)
        s += 2147483647;
    seed = s;
    return s;
}

int funcindex(char *name)
{
    mklower(name);
    return lookup(name);
}

const char *gtfun(char *name) { return callfunc(funcindex(name), name); }

const char *callfunc(int fi, char *name)
{
    FuncValue v = callvalue(fi, name);
    return v.text ? v.text : num(v.num);
}

// An index of -1 is not numeric, so an unknown name also gives -1 without touching the table.
int funcargs(int fi) { return numeric(fi) ? funcs[fi].nargs : -1; }

bool quickvalue(int fi, int na, int nb, FuncValue *out)
{
    // Nothing is nested in such a call: only the bound can stand in its way.
    if (nesting >= MAXNEST || toodeep)
        return false;
    *out = numcompute(fi, na, nb);
    return true;
}

FuncValue callvalue(int fi, char *name)
{
    if (fi < 0) {
        char shown[NSTRING];
        bytecopy(shown, name, NSTRING - 1);
        mlwrite("%%No such function as '%s'", shown);
        return FuncValue{errorm, 0};
    }
    // Tested before nesting is raised, so this return has nothing to undo.
    if (nesting >= MAXNEST) {
        mlwrite("%%Functions nested too deeply");
        toodeep = true;
        return FuncValue{errorm, 0};
    }
    // Raised before the arguments are read, because evaluating them can come back into callvalue.
    ++nesting;
    FuncValue value{errorm, 0};
    bool ok = true;
    if (numeric(fi)) {
        int n[2] = {0, 0};
        ok = numargs(funcs[fi].nargs, n) == TRUE;
        if (ok && !toodeep)
            value = numcompute(fi, n[0], n[1]);
    } else {
        char args[3][NSTRING];
        // Arguments that are not read must be empty, since compute converts a and b to numbers
        // whatever the function.
        args[0][0] = args[1][0] = args[2][0] = 0;
        for (int i = 0; i < funcs[fi].nargs; ++i)
            if (macarg(args[i], NSTRING) != TRUE) {
                ok = false;
                break;
            }
        // After a refused inner call the function is not run at all, so &call or &slower has no
        // effect on the strength of a failed argument.
        if (ok && !toodeep)
            value.text = compute(fi, args[0], args[1], args[2]);
    }
    // Tested again because compute itself can run nested calls, through &call or &indirect, that
    // hit the bound.
    if (toodeep)
        value = FuncValue{errorm, 0};
    // The flag lasts until the outermost call ends, so that the whole expression becomes ERROR and
    // the next one starts afresh.
    if (--nesting == 0)
        toodeep = false;
    return value;
}

int describe_functions(int, int)
{
    Buffer *bp = openlist("Function list");
    if (bp == nullptr)
        return FALSE;
    for (int i = 0; i < NFUNCS; ++i) {
        char line[NSTRING];
        std::snprintf(line, sizeof line, "&%s", funcs[i].name);
        if (addline(bp, line) != TRUE)
            return FALSE;
    }
    if (addline(bp, "") != TRUE)
        return FALSE;
    showlist(bp);
    mlerase();
    return TRUE;
}
