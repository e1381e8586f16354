// Files and the outside world: file commands, line I/O with the cipher,
// tags, shell commands and directory listing.
#pragma once

#include "text/records.h"

#include <cstdio>

int readin(const char *fname, int lockfl);   // read a file into the current buffer
char *makename(char *bname, const char *fname);
void unqname(char *name);
void ecrypt(char *bptr, unsigned len);        // the file cipher; null resets it

inline char lterm[NSTRING] = "";     // $lterm: line terminator when writing ("" = newline)
inline int ssave = 1;                // $ssave: save through a temporary file

// file.cpp: visiting a file as find-file does (switch to its buffer or make one)
int getfile(const char *fname, int lockfl);

// spawn.cpp: shell commands, filters and suspension.
// A private work file: made exclusively (mode 0600) in $TMPDIR or /tmp,
// removed when the record goes out of scope or the program ends in callout.
struct WorkFile {
    char name[NFILEN] = "";  // full name; empty = none
    int fd = -1;             // open descriptor, -1 once closed
    WorkFile();
    ~WorkFile();
    WorkFile(const WorkFile &) = delete;
    WorkFile &operator=(const WorkFile &) = delete;
    int make();              // TRUE when the file was made
    void drop();             // close and remove it
};
int shquote(char *out, int size, const char *s);  // s in single quotes for the shell
int callout(const char *cmd);        // run cmd with the terminal handed back; TRUE on exit 0
int pipe_run(const char *line);      // pipe-command once the line is read
int filter_run(const char *line);    // filter-buffer once the line is read

// tags.cpp: definitions found through a "tags" file.
inline constexpr int NTAGWORD = NSTRING;  // tag word field, NUL included
inline constexpr int NPATTEXT = 64;       // characters of a pattern searched for
struct TagFile {
    TagFile *next;               // the next (older) record
    char dir[NFILEN];            // directory of the tags file, ending in "/"
    std::FILE *file;             // the open tags file
    char word[NTAGWORD];         // the tag being looked for
    char back_file[NFILEN];      // where the last tag-word started; empty = nothing
    int indexed;                 // TRUE once index is built
    long index[53];              // offsets of the first lines by first character; -1 = none
    long long ino, mtime, size;  // identity of the open file, to notice a rewritten one
};
inline TagFile *theadp = nullptr;   // newest record first
inline TagFile *curtp = nullptr;    // the record in use
inline int thisfile = FALSE;        // the last tag found was in the starting file
inline int tagvalid = FALSE;        // status of the last tag-word

// One line of a tags file split into its fields, and its address decoded.
struct TagEntry {
    char name[NTAGWORD];         // tag name (cut)
    char file[NFILEN];           // defining file (cut)
    char addr[NFILEN];           // address: pattern or line number, extension fields dropped
};
struct TagAddr {
    long lineno;                 // > 0: the address is this line number
    char text[NPATTEXT + 1];     // plain text of the pattern
    int bol;                     // the text must start a line
    int eol;                     // the text must end a line
};
int tagslot(int c);                              // index slot of c, -1 = none
int tagindex(TagFile *tp);                       // build tp's index
int tagsplit(const char *line, TagEntry *te);    // FALSE for a malformed line
int tagaddr(const char *addr, TagAddr *ta);      // FALSE for an empty address
TagFile *tagfind();                              // the tags file for the current buffer, or null
void tags_reset();                               // close and free every tags record
