// The edit loop, command execution, start-up and exit, and the small
// shared operations every subsystem uses.
#pragma once

#include "text/records.h"

#include <cstddef>

inline constexpr int CF_GOAL = 0x01;
inline constexpr int CF_KILL = 0x02;
inline constexpr int CF_SEARCH = 0x04;
inline constexpr int CF_YANK = 0x08;
inline constexpr int CF_TYPE = 0x10;   // a self-inserted key: typing goes on

inline int thisflag = 0;     // command flags set by the running command
inline int lastflag = 0;     // command flags of the previous command
inline int prefix = 0;       // pending prefix bits
inline int predef = 0;       // flag in force when the prefix key ran
inline int prenum = 1;       // count in force when the prefix key ran
inline int reptc = 0x155;    // universal-argument key (^U)
inline int abortc = 0x147;   // abort key (^G)
inline int quotec = 0x151;   // quote key (^Q)
inline int sterm = 0x15b;    // search terminator (^[)
inline int isterm = 0x15b;   // incremental-search terminator
inline int eexitflag = 0;    // the edit loop must end
inline int eexitval = 0;     // process exit status
inline int exec_error = 0;   // an executed line failed: pause the loop
inline int gacount = 256;    // ASAVE countdown
inline int gasave = 256;     // ASAVE reload value
inline int restflag = 0;     // restricted mode
inline int startdone = 0;    // start-up is over: the edit loop has begun
inline int clexec = 0;       // a command line is being executed
inline int cmdstatus = 1;    // status of the last command run from a command line
inline int cmdbusy = 0;      // the edit loop is running a command
inline int hintdue = 0;      // the first key's wait shows the first-screen hint
inline char os_name[8] = "UNIX";

// bufcmd.cpp: the current window takes bp, running the buffer hooks (and
// reading bp's file when it is first shown); the "[Buffers]" list.
int swbuffer(Buffer *bp);
int makelist(int iflag);
int rdonly();
int resterr();
// Restricted mode: whether giving bp the modes would take VIEW from a
// buffer opened read-only (refused).
bool keepsview(const Buffer *bp, std::uint32_t modes);
int editexit(int status);
char *bytecopy(char *dst, const char *src, std::size_t maxlen);
char *copystr(const char *s);
int execute(int c, int f, int n);
int editloop();
int edinit(const char *bname);
int kadre_main(int argc, char **argv);
