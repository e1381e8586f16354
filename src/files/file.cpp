// File commands: reading, inserting, finding, viewing and writing files,
// and buffer names derived from file names.
#include "files/files.h"

#include "text/text.h"

#include <cstring>

char *makename(char *bname, const char *fname)
{
    const char *cp = std::strrchr(fname, '/');
    cp = cp ? cp + 1 : fname;
    int i = 0;
    while (cp[i] && cp[i] != ';' && i < NBUFN - 1) {
        bname[i] = cp[i];
        ++i;
    }
    bname[i] = 0;
    return const_cast<char *>(cp);
}

void unqname(char *name)
{
    while (bfind(name, FALSE, 0) != nullptr) {
        std::size_t len = std::strlen(name);
        if (len > 0 && name[len - 1] >= '0' && name[len - 1] <= '8') {
            name[len - 1]++;
        } else if (len < NBUFN - 1) {
            name[len] = '0';
            name[len + 1] = 0;
        } else {
            name[len - 1] = '0';    // full name: reuse the last place
        }
    }
}
