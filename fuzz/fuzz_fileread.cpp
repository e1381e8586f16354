// Arbitrary bytes as a file: read plainly and enciphered; the plain text
// written enciphered and read back with the same key gives the same lines.
#include "harness.h"

#include <unistd.h>

#include <string>
#include <vector>

static std::vector<std::string> lines(Buffer *bp)
{
    std::vector<std::string> out;
    for (Line *lp = bp->header->next; lp != bp->header; lp = lp->next)
        out.emplace_back(reinterpret_cast<const char *>(ltext(lp)), static_cast<std::size_t>(lp->length));
    return out;
}

static void usekey(const char *plain)
{
    char k[NSTRING];
    bytecopy(k, plain, NSTRING - 1);
    ecrypt(nullptr, 0);
    ecrypt(k, static_cast<unsigned>(std::strlen(k)));
    bytecopy(curbp->crypt_key, k, NSTRING - 1);
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    if (size > 65536)
        return 0;
    static char path[64], out[64];
    if (path[0] == 0) {
        std::snprintf(path, sizeof path, "/tmp/kadre-fuzz-read.%d", static_cast<int>(getpid()));
        std::snprintf(out, sizeof out, "/tmp/kadre-fuzz-write.%d", static_cast<int>(getpid()));
    }
    std::FILE *fp = std::fopen(path, "wb");
    if (fp == nullptr)
        return 0;
    std::fwrite(data, 1, size, fp);
    std::fclose(fp);

    fuzz_editor();
    readin(path, FALSE);
    fuzz_check();
    std::vector<std::string> plain = lines(curbp);

    // The same bytes deciphered.
    curbp->modes |= MODE_CRYPT;
    usekey("fuzz key");
    readin(path, FALSE);
    fuzz_check();

    // The plain lines enciphered and back.
    bclear(curbp);
    for (const auto &l : plain)
        addline_n(curbp, l.data(), static_cast<std::int32_t>(l.size()));
    if (writeout(out, "w") == TRUE) {
        readin(out, FALSE);
        if (lines(curbp) != plain)
            std::abort();
    }
    unlink(out);
    return 0;
}
