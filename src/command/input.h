// Prompts: yes/no questions, string replies, and completing readers for
// buffer, command and file names.
#pragma once

#include "command/commands.h"
#include "text/records.h"

inline constexpr int CMP_BUFFER = 0;    // completion kinds
inline constexpr int CMP_COMMAND = 1;
inline constexpr int CMP_FILENAME = 2;

int mlyesno(const char *prompt);                         // TRUE yes, FALSE no, ABORT
int mlreply(const char *prompt, char *buf, int nbuf);    // reply ended by Enter
int getstring(char *buf, int nbuf, int eolchar);         // read text on the message line
char *complete(const char *prompt, const char *defval, int type, int maxlen);
CommandFn getname(const char *prompt);                   // completed command name
// The command named by the next argument of the command line being
// executed, or typed at prompt; null when there is none, after "[No such
// function]" (not said for an argument that is the error value when
// quiet_error is set).
CommandFn readcommand(const char *prompt, bool quiet_error);
Buffer *getcbuf(const char *prompt, const char *defval, int createflag);
char *gtfilename(const char *prompt);                    // completed file name
int mlprompt(const char *prompt, const char *dflt, int eolchar);
int echostring(const char *text, int col, int lastcol);
int echochar(int c);
void outstring(const char *s);                           // shown when disinp
void ostring(const char *s);                             // shown when discmd
void echoform(int c, char *out);   // visible form of c ("<NL>", "^A", "a"); out holds 5 bytes
// Visible form of the character at text (not empty): in UTF-8 mode a whole
// sequence, so that a shortened echo never ends inside one; out holds 5
// bytes. Returns the bytes of text it took.
int echoform_at(const char *text, char *out);
