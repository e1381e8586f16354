// Files and the outside world: file commands, line I/O with the cipher,
// tags, shell commands and directory listing.
#pragma once

#include "text/records.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// file.cpp: reading, inserting and writing whole buffers
int readin(const char *fname, int lockfl);   // read a file into the current buffer
int ifile(const char *fname);                // insert a file before the point line
int writeout(const char *fname, const char *mode); // write the buffer ("w" or "a")
int getfile(const char *fname, int lockfl);  // switch to or make the file's buffer
char *makename(char *bname, const char *fname);
void unqname(char *name);

// fileio.cpp: one open file at a time, read and written line by line
inline constexpr int FIO_OK = 0;      // a line was delivered
inline constexpr int FIO_NOFILE = 1;  // the file cannot be opened for reading
inline constexpr int FIO_EOF = 2;     // no more lines
inline constexpr int FIO_ERROR = 3;   // open, read, write or close error (reported)
inline constexpr int FIO_NOMEM = 4;   // memory ran out while reading a line

inline char *fline = nullptr;         // the reusable line buffer (NUL after the text)
inline std::size_t flen = 0;          // its size in bytes
inline int eofflag = 0;               // the last line ended at end of file
int ffropen(const char *fn);
int ffwopen(const char *fn, const char *mode);
int ffwopenfd(int fd);                // write through an already opened file
int ffclose();
int ffsync();                         // push written data to the disk
int ffputline(const char *buf, std::int32_t nbuf);
int ffgetline(std::int32_t *nbytes);
// ffgetline that may leave the line where it was read instead of copying
// it into fline: *text holds the line's bytes (not NUL-terminated) until
// the next call.
int ffgetline_view(const char **text, std::int32_t *nbytes);
// The whole lines of the block read so far that no call has taken yet:
// *text gets their bytes, each line ending in a newline, and the count
// of bytes is returned; 0 when there is no whole line there, at the end of
// the file, and for ciphered text. ffskip(n) takes the first n of them;
// ffgetline and ffgetline_view go on after what was taken.
std::size_t ffwhole(const char **text);
void ffskip(std::size_t n);
int fexist(const char *fname);

// crypt.cpp: the file cipher and the buffer's key
void ecrypt(char *bptr, unsigned len);        // the file cipher; null resets it
extern int cryptflag;                         // the file in use belongs to a CRYPT buffer
int resetkey();                       // prime the cipher for the current buffer
int setekey(int f, int n);            // ask for a key and keep it enciphered
void primekey(const Buffer *bp);      // prime the cipher with bp's key (which it has)
struct CipherState {                  // the cipher between two uses
    std::int32_t key, salt;
    int flag;                         // cryptflag
};
CipherState cipher_save();
void cipher_restore(const CipherState &cs);

// dir.cpp: directory iteration for completion and the file list
char *getffile(const char *pattern);    // first entry of pattern's directory, or null
char *getnfile();                     // next entry, or null after the last

inline char lterm[NSTRING] = "";     // $lterm: line terminator when writing ("" = newline)
inline int ssave = 1;                // $ssave: save through a temporary file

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
int callout(const char *cmd);
inline int shell_ran = FALSE;        // a shell command ran since files were last checked        // run cmd with the terminal handed back; TRUE on exit 0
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

// recover.cpp: recovery files of changed buffers, the hang-up and kill
// signals, and files changed on disk behind the editor's back.
inline constexpr int REC_WRITTEN = 0x01;  // rec_name holds our recovery file
inline constexpr int REC_TAKEN = 0x02;    // rec_found's text was taken into the buffer
inline constexpr int REC_REPORTED = 0x04; // a change of the file on disk was reported
inline constexpr int REC_FAILED = 0x08;   // the last write failed; tried again later
inline constexpr int RECOVER_IDLE_MS = 500;      // idle keyboard before a write
inline constexpr int RECOVER_TYPING_MS = 2000;   // longest wait while typing goes on
inline constexpr int RECOVER_RETRY_MS = 10000;   // after a failed write
inline constexpr long RECOVER_BIG = 4L << 20;    // bytes per RECOVER_TYPING_MS for large buffers
inline int recover_enabled = FALSE;  // recovery files are kept (the editor proper, not tests)
void recover_init();                 // install the hooks: recovery files are kept
void recover_catch();                // catch SIGHUP, SIGTERM and SIGQUIT
void recover_arm();                  // before a key wait: the idle write when one is due
void recover_tick();                 // in the edit loop: the write during long typing
void recover_signal();               // act on a hang-up or kill: write all, restore, exit
int recover_all();                   // write every due recovery file now; TRUE when all went
void recover_forget(Buffer *bp);     // remove our recovery file (no longer wanted)
void recover_saved(Buffer *bp);      // the buffer was saved: its recovery files go
void recover_cleanup();              // remove all of ours (normal exit)
void recover_check(Buffer *bp);      // after reading: report another session's recovery file
int recover_path(const Buffer *bp, int slot, int state, char *out, std::size_t size);
void disk_note(Buffer *bp);          // remember the file as it is on disk now
int disk_differs(const Buffer *bp);  // TRUE when the file on disk is not the one noted
void disk_report();                  // once-only report of a file changed on disk
