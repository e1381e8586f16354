// Directory iteration for file-name completion and the file list: the
// entries of one directory as full names, directories ending in "/".
#include "files/files.h"

#include "command/main.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

static DIR *dirptr = nullptr;     // the directory being read, or null
static char path[NFILEN];         // its directory part, as typed
static char rbuf[NFILEN];         // the full name returned last
static std::size_t nameoff = 0;   // where entry names go in rbuf

char *getffile(const char *pattern)
{
    if (dirptr) {
        closedir(dirptr);
        dirptr = nullptr;
    }
    const char *slash = std::strrchr(pattern, '/');
    std::size_t dlen = slash ? static_cast<std::size_t>(slash - pattern) + 1 : 0;
    if (dlen >= NFILEN - 1)
        return nullptr;
    std::memcpy(path, pattern, dlen);
    path[dlen] = 0;
    dirptr = opendir(dlen ? path : "./");
    if (dirptr == nullptr)
        return nullptr;
    std::memcpy(rbuf, path, dlen + 1);
    nameoff = dlen;
    return getnfile();
}

char *getnfile()
{
    if (dirptr == nullptr)
        return nullptr;
    while (dirent *dp = readdir(dirptr)) {
        std::size_t len = std::strlen(dp->d_name);
        if (nameoff + len + 2 > NFILEN)   // no room for the name and a "/"
            continue;
        std::memcpy(rbuf + nameoff, dp->d_name, len + 1);
        struct stat st;
        if (stat(rbuf, &st) != 0)
            continue;
        if ((st.st_mode & (0x8000 | 0x4000)) == 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            rbuf[nameoff + len] = '/';
            rbuf[nameoff + len + 1] = 0;
        }
        return rbuf;
    }
    closedir(dirptr);
    dirptr = nullptr;
    return nullptr;
}
