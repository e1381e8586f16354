// The command language: values and variables, functions, command lines,
// procedures, directives and start-up files.
#pragma once

#include "text/records.h"

#include <cstddef>
#include <cstring>

int macarg(char *tok, int maxlen);  // next argument of the command line, evaluated
// The next count arguments read as numbers (argnum of each value) into
// n[]; stops at the first that has no value and gives its status.
int numargs(int count, int *n);
int dobuf(Buffer *bp);              // execute a buffer's lines
int startup(const char *sfname);    // run a start-up file ("" = the default one)
int setvar_by_name(const char *name, const char *value); // -i option; FALSE if no such variable
void varinit();                     // the global user-variable table

// The index of name in table[0..count), sorted by its `name` field,
// comparing the first len bytes; -1 when it is not there.
template <class T>
int findname(const T *table, int count, const char *name, std::size_t len)
{
    int lo = 0, hi = count - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int cmp = std::strncmp(name, table[mid].name, len);
        if (cmp == 0)
            return mid;
        if (cmp < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}


// Reads the next argument for a command: from the command line being
// executed (clexec) or, interactively, by prompting. The prompt readers of
// command/input.cpp call this when clexec is set.
int nextarg(const char *prompt, char *buffer, int size, int terminator);
// nextarg that also says whether the value read is the decimal text of a
// number it knows: *isnum is then true and *num that number, and the text
// is not written into buffer.
int nextarg_num(const char *prompt, char *buffer, int size, int terminator, int *num, bool *isnum);

inline int macbug = 0;               // $debug
inline int dispundo = 0;             // $dispundo
inline char rval[NSTRING] = "0";     // $rval
inline long seed = 1;                // $seed

// ---- values (eval.cpp)
inline constexpr const char *truem = "TRUE";
inline constexpr const char *falsem = "FALSE";
inline constexpr const char *errorm = "ERROR";

inline constexpr int TOK_NULL = 0;
inline constexpr int TOK_ARG = 1;
inline constexpr int TOK_BUFFER = 2;
inline constexpr int TOK_USERVAR = 3;
inline constexpr int TOK_ENVVAR = 4;
inline constexpr int TOK_FUNCTION = 5;
inline constexpr int TOK_DIRECTIVE = 6;
inline constexpr int TOK_LABEL = 7;
inline constexpr int TOK_LITERAL = 8;
inline constexpr int TOK_STRING = 9;
inline constexpr int TOK_COMMAND = 10;

inline constexpr int SCOPE_NONE = 0;
inline constexpr int SCOPE_LOCAL = 1;
inline constexpr int SCOPE_GLOBAL = 2;

inline constexpr int NVSIZE = 16;    // user variable names, without the NUL
inline constexpr int NGLOBALS = 512; // entries of the global table

struct UserVar {
    char name[NVSIZE + 1];  // empty = free
    bool numok;             // num is the value read as a number argument
    bool stale;             // value is num, not yet written out as text
    std::int32_t cap;       // bytes the value's block holds, NUL included
    std::int32_t num;       // asc_int of the value as an argument holds it
    char *value;            // heap copy, or null until assigned
};
// The text of a user variable's value, or null when it has none.
const char *uvtext(UserVar &uv);

struct VarTable {
    VarTable *next;   // next outer table; null for the global one
    int size;         // entries
    Buffer *owner;    // procedure whose execution made it; null = global
    UserVar *vars;    // size entries
};

struct VarRef {
    int kind;         // TOK_ENVVAR, TOK_USERVAR or -1
    int index;
    VarTable *table;
};

inline VarTable *uv_global = nullptr;
inline VarTable *uv_head = nullptr;
// Changes whenever a table is pushed or popped or a name is added, so a
// remembered place of a name stays right while it is unchanged.
inline unsigned long var_serial = 1;

// Where a "%name" of a kept command line was last found (serial 0: never).
struct VarCache {
    VarTable *table;        // null: not found
    int index;
    unsigned long serial;   // var_serial when found
};

int asc_int(const char *s);
int argnum(const char *s);           // asc_int of s cut as an argument is (NSTRING - 1 bytes)
char *int_asc(int n);                // into a static area
char *decimal(long long n, char *out);  // into out (21 bytes or more); returns out
char *long_asc(long n);
int stol(const char *s);
int argtruth(const char *s);         // stol of s cut as an argument is
const char *ltos(int b);
const char *fixnull(const char *s);
char *mkupper(char *s);
char *mklower(char *s);
char *trimstr(char *s);
int is_num(const char *s);
int sindex(const char *source, const char *pattern);
int gettyp(const char *token);
const char *getval(char *token);     // null = no value
const char *gtusr(const char *name);
const char *gtusr_at(const char *name, VarCache *vc);   // gtusr through a remembered place
int usrnum_find(const char *name, VarCache *vc);        // usrnum_at the long way
int findvar_at(const char *name, VarRef *ref, int scope, VarCache *vc);

// The argnum of user variable name through a remembered place: its number
// is kept beside its text.
inline int usrnum_at(const char *name, VarCache *vc)
{
    if (vc->serial == var_serial && vc->table) {
        const UserVar &uv = vc->table->vars[vc->index];
        if (uv.numok)
            return uv.num;
    }
    return usrnum_find(name, vc);
}
const char *gtenv(const char *name);
const char *gtfun(char *name);
int funcindex(char *name);                  // lower-cases name; -1 = no such function
const char *callfunc(int fi, char *name);   // gtfun once the name is looked up
// A function's value before it is written out: a text, or (text null) a
// number whose text is its decimal form.
struct FuncValue {
    const char *text;
    int num;
};
FuncValue callvalue(int fi, char *name);    // callfunc without writing a number out
// For a function that reads its arguments only as numbers, how many it
// reads; -1 for the others.
int funcargs(int fi);
// Such a function's value from its arguments' numbers na and nb, as
// callvalue would give it after reading them; false when it must be
// called that way instead (calls nested too deeply).
bool quickvalue(int fi, int na, int nb, FuncValue *out);
int findvar(const char *name, VarRef *ref, int scope);
int svar(VarRef *ref, const char *value);
int svar_num(VarRef *ref, int n);   // svar of the decimal text of n
VarTable *push_locals(int size, Buffer *owner);  // null when out of memory
void pop_locals();
long ernd();
int envar_count();
const char *envar_name(int i);
int func_count();
const char *func_name(int i);

// ---- command lines (exec.cpp)
inline const char *execstr = nullptr;  // rest of the command line being run
inline int execlevel = 0;              // skip depth of the conditionals
inline int nestwarned = 0;             // "nested too deeply" shown for this command
inline int mstore = 0;                 // lines are being stored into bstore
inline Buffer *bstore = nullptr;
inline char golabel[NSTRING] = "";
inline char tracecmd[NSTRING + 16] = ""; // debugging track command: "set %track " and an expression

const char *token(const char *src, char *tok, int size);
// The next token of the command line being run (execstr moves past it),
// at most size - 1 bytes: taken from the kept parsed form of the line when
// there is one, where *vc is then where a "%name" token was last found,
// else null. The token is in tok or, while the line is kept, in its form.
const char *readtoken(char *tok, int size, VarCache **vc);
// TRUE: every executed line is parsed afresh instead of being kept parsed
// (the environment variable KADRE_REPARSE, for comparing both ways).
inline int reparse = FALSE;
int docmd(const char *cline);
int dofile(const char *fname);
void errormesg(const char *msg, Buffer *bp, Line *lp);
const char *findhelp();     // path of the help file, or null
int showlist(Buffer *bp);   // show a list buffer in a window
// The list buffer name ("Variable list") emptied for a new listing, with
// "[Building variable list]" on the message line; null, reported, when it
// cannot be had or is being executed (it keeps its lines then).
Buffer *openlist(const char *name);
char *procname(char *bname, const char *name); // "[name]", cut to fit NBUFN
const char *flook(const char *fname, int hflag, int safe = FALSE);

inline constexpr const char *pathname[5] = {".kadrerc", "kadre.hlp", "/usr/local/", "/usr/lib/", ""};
