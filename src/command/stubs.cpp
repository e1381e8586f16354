// Commands and hooks not built yet. Each group goes away as its
// subsystem lands; until then the command refuses with a message.
#include "command/commands.h"
#include "command/input.h"
#include "command/main.h"
#include "edit/edit.h"
#include "files/files.h"
#include "language/language.h"
#include "search/search.h"
#include "text/text.h"



// ---- binding commands (command/bind.cpp)
int apropos(int, int) { return notyet(); }
int bind_to_key(int, int) { return notyet(); }
int describe_bindings(int, int) { return notyet(); }
int describe_key(int, int) { return notyet(); }
int macro_to_key(int, int) { return notyet(); }
int unbind_key(int, int) { return notyet(); }

// ---- words and paragraphs (edit/word.cpp)

// ---- abbreviations (edit/abbrev.cpp)

// ---- variables (language/eval.cpp)
int describe_variables(int, int) { return notyet(); }
int display(int, int) { return notyet(); }
int global(int, int) { return notyet(); }
int local(int, int) { return notyet(); }
int set(int, int) { return notyet(); }

// ---- functions (language/eval.cpp)
int describe_functions(int, int) { return notyet(); }

// ---- command lines and procedures (language/exec.cpp)
int execute_buffer(int, int) { return notyet(); }
int execute_command_line(int, int) { return notyet(); }
int execute_file(int, int) { return notyet(); }
int execute_named_command(int, int) { return notyet(); }
int execute_procedure(int, int) { return notyet(); }
int store_procedure(int, int) { return notyet(); }

// ---- start-up and help (language/exec.cpp)
int help(int, int) { return notyet(); }

// ---- tags (files/tags.cpp)

// ---- shell commands (files/spawn.cpp)

// ---- support hooks
int macarg(char *tok, int) { tok[0] = 0; return FALSE; }
int dobuf(Buffer *) { return notyet(); }
int startup(const char *) { return FALSE; }
int setvar_by_name(const char *, const char *) { return FALSE; }
void varinit() {}
int nextarg(const char *, char *buffer, int, int) { buffer[0] = 0; return FALSE; }
