// The file cipher: a self-inverse stream cipher over the printable bytes,
// the buffer's key kept only in enciphered form, and the priming of the
// cipher before each file operation.
#include "files/files.h"

#include "command/input.h"
#include "command/main.h"
#include "display/display.h"
#include "text/text.h"

#include <cstdint>
#include <cstring>

// The fixed values of the cipher. Files written with one set can only be
// read back with the same set, so they live here and nowhere else.
static constexpr int KEY_BITS = 27;                 // key kept to this many bits
static constexpr int FOLD_BITS = 3;                 // bits above them folded back in
static constexpr std::int32_t SALT_BOUND = 30011;   // salt wraps to 0 beyond this
static constexpr std::int32_t KEY_MULT = 3;         // key multiplier per byte
static constexpr std::int32_t CRYPT_START = 1013;   // key and salt after a reset

int cryptflag = FALSE;   // the file in use belongs to a CRYPT buffer

static std::int32_t key = CRYPT_START;
static std::int32_t salt = CRYPT_START;

void ecrypt(char *bptr, unsigned len)
{
    if (bptr == nullptr) {
        key = salt = CRYPT_START;
        return;
    }
    for (unsigned i = 0; i < len; ++i) {
        int c = static_cast<unsigned char>(bptr[i]);
        if (c < 32 || c > 126)
            continue;
        std::uint32_t k = static_cast<std::uint32_t>(key);
        k = (k & ((1u << KEY_BITS) - 1)) ^ ((k >> KEY_BITS) & ((1u << FOLD_BITS) - 1));
        std::int32_t kk = static_cast<std::int32_t>(k) % 95;
        int o = (static_cast<int>(kk) - (c - 32)) % 95;
        if (o < 0)
            o += 95;
        o += 32;
        if (++salt > SALT_BOUND)
            salt = 0;
        // k < 2^27, so the new key stays well inside 31 bits.
        key = salt + KEY_MULT * static_cast<std::int32_t>(k) + (o ^ c);
        bptr[i] = static_cast<char>(o);
    }
}

// Overwrites a secret so that the compiler cannot drop the store.
static void wipe(char *p, std::size_t n)
{
    volatile char *v = p;
    while (n--)
        *v++ = 0;
}

int setekey(int, int)
{
    char ekey[NSTRING];
    int saved = disinp;
    disinp = FALSE;
    int s = mlreply("Encryption String: ", ekey, NSTRING);
    disinp = saved;
    if (s != TRUE) {
        wipe(ekey, sizeof ekey);
        return s;
    }
    ecrypt(nullptr, 0);
    ecrypt(ekey, static_cast<unsigned>(std::strlen(ekey)));
    bytecopy(curbp->crypt_key, ekey, NSTRING - 1);
    wipe(ekey, sizeof ekey);
    mlwrite(" ");
    return TRUE;
}

int set_encryption_key(int f, int n) { return setekey(f, n); }

int resetkey()
{
    cryptflag = FALSE;
    if ((curbp->modes & MODE_CRYPT) == 0)
        return TRUE;
    if (curbp->crypt_key[0] == 0) {
        int s = setekey(FALSE, 0);
        if (s != TRUE)
            return s;
    }
    primekey(curbp);
    return TRUE;
}

void primekey(const Buffer *bp)
{
    cryptflag = TRUE;
    // Deciphering the stored key gives the plain key; enciphering it again
    // leaves the cipher in the starting state for the file. The plain form
    // lives only in this scratch copy.
    char scratch[NSTRING];
    bytecopy(scratch, bp->crypt_key, NSTRING - 1);
    unsigned len = static_cast<unsigned>(std::strlen(scratch));
    ecrypt(nullptr, 0);
    ecrypt(scratch, len);
    ecrypt(nullptr, 0);
    ecrypt(scratch, len);
    wipe(scratch, sizeof scratch);
}

CipherState cipher_save() { return {key, salt, cryptflag}; }

void cipher_restore(const CipherState &cs)
{
    key = cs.key;
    salt = cs.salt;
    cryptflag = cs.flag;
}
