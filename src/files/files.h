// Files and the outside world: file commands, line I/O with the cipher,
// tags, shell commands and directory listing.
#pragma once

#include "text/records.h"

int readin(const char *fname, int lockfl);   // read a file into the current buffer
char *makename(char *bname, const char *fname);
void unqname(char *name);
void ecrypt(char *bptr, unsigned len);        // the file cipher; null resets it

inline char lterm[NSTRING] = "";     // $lterm: line terminator when writing ("" = newline)
inline int ssave = 1;                // $ssave: save through a temporary file
