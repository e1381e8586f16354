// The printed form of key codes: every text parses without overrun, and
// printed forms read back print the same.
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    static bool once = false;
    if (!once) {
        once = true;
        initchars();
    }
    char text[NSTRING];
    std::size_t n = size < sizeof text - 1 ? size : sizeof text - 1;
    std::memcpy(text, data, n);
    text[n] = 0;
    // A printed form read back gives a code whose printed form is itself
    // again: the forms the editor shows are the ones it reads.
    // The one exception: control-"@", which an empty text (or one ending
    // after its prefixes) denotes, prints as "^@", and that is control-space.
    int code = stock(text);
    if ((code & (KEY_CTRL | 0xff)) == (KEY_CTRL | '@'))
        return 0;
    char first[NCMDSTR], second[NCMDSTR], copy[NCMDSTR];
    cmdstr(code, first);
    bytecopy(copy, first, NCMDSTR - 1);
    int canon = stock(copy);
    cmdstr(canon, second);
    if (std::strcmp(first, second) != 0)
        std::abort();
    bytecopy(copy, second, NCMDSTR - 1);
    if (stock(copy) != canon)
        std::abort();
    // The same for any code with the key bits.
    if (size >= 2) {
        int raw = (data[0] | data[1] << 8) & (KEY_CTRL | KEY_META | KEY_CTLX | KEY_FN | KEY_SHIFT | KEY_ALT | 0xff);
        if ((raw & 0xff) < 0x20 || (raw & (KEY_CTRL | 0xff)) == (KEY_CTRL | '@'))
            return 0;               // no key has these codes
        cmdstr(raw, first);
        bytecopy(copy, first, NCMDSTR - 1);
        cmdstr(stock(copy), second);
        bytecopy(copy, second, NCMDSTR - 1);
        canon = stock(copy);
        cmdstr(canon, first);
        if (std::strcmp(first, second) != 0)
            std::abort();
    }
    return 0;
}
