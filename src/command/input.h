// Prompts: yes/no questions, string replies, and completing readers for
// buffer, command and file names.
#pragma once

int mlyesno(const char *prompt);
int mlreply(const char *prompt, char *buf, int nbuf);
