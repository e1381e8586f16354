// Files and the outside world: file commands, line I/O with the cipher,
// tags, shell commands and directory listing.
#pragma once

#include "text/records.h"

#include <cstddef>
#include <cstdint>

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
int fexist(const char *fname);

// crypt.cpp: the file cipher and the buffer's key
void ecrypt(char *bptr, unsigned len);        // the file cipher; null resets it
int resetkey();                       // prime the cipher for the current buffer
int setekey(int f, int n);            // ask for a key and keep it enciphered

// dir.cpp: directory iteration for completion and the file list
char *getffile(const char *fspec);    // first entry of fspec's directory, or null
char *getnfile();                     // next entry, or null after the last

inline char lterm[NSTRING] = "";     // $lterm: line terminator when writing ("" = newline)
inline int ssave = 1;                // $ssave: save through a temporary file
