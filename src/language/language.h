// The command language: values and variables, functions, command lines,
// procedures, directives and start-up files.
#pragma once

#include "text/records.h"

int macarg(char *tok, int maxlen);  // next argument of the command line, evaluated
int dobuf(Buffer *bp);              // execute a buffer's lines
int startup(const char *sfname);    // run a start-up file ("" = the default one)
int setvar_by_name(const char *name, const char *value); // -i option; FALSE if no such variable
void varinit();                     // the global user-variable table
int getval_search_init(const char *pat); // -s: make pat the search pattern
