// The command language: values and variables, functions, command lines,
// procedures, directives and start-up files.
#pragma once

#include "text/records.h"

int macarg(char *tok, int maxlen);  // next argument of the command line, evaluated
int dobuf(Buffer *bp);              // execute a buffer's lines
int startup(const char *sfname);    // run a start-up file ("" = the default one)
int setvar_by_name(const char *name, const char *value); // -i option; FALSE if no such variable
void varinit();                     // the global user-variable table


// Reads the next argument for a command: from the command line being
// executed (clexec) or, interactively, by prompting. The prompt readers of
// command/input.cpp call this when clexec is set.
int nextarg(const char *prompt, char *buffer, int size, int terminator);

inline int macbug = 0;               // $debug
inline int dispundo = 0;             // $dispundo
inline char rval[NSTRING] = "0";     // $rval
inline long seed = 1;                // $seed
