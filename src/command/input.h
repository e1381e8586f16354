// Prompts: yes/no questions, string replies, and completing readers for
// buffer, command and file names.
#pragma once

#include "command/commands.h"
#include "text/records.h"

int mlyesno(const char *prompt);
int mlreply(const char *prompt, char *buf, int nbuf);
int getstring(char *buf, int nbuf, int eolchar);         // read text on the message line
CommandFn getname(const char *prompt);                   // completed command name
Buffer *getcbuf(const char *prompt, const char *defval, int createflag);
void ostring(const char *s);                             // shown when discmd
