"""Soak: random keys (printable, control, meta, ^X sequences, function keys,
mouse reports, bracketed pastes) typed into the editor in restricted mode
in a scratch directory. Afterwards the abort key and a typed command line
still work, the sanitizers reported nothing, and no file outside the
scratch directory changed.

    python3 soak.py [KEYS [SEED]]    (KADRE_BIN names the binary)
"""
import fcntl
import hashlib
import os
import random
import select
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kadre_pty import BIN, Kadre, keys  # noqa: E402

SRC = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

FNKEYS = ["\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS",
          "\x1b[5~", "\x1b[6~", "\x1b[2~", "\x1b[3~", "\x1b[H", "\x1b[F", "\x1b[1;5A",
          "\x1b[1;5C", "\x1b[15~", "\x1b[24~"]
# The exit hook cancels every exit. Suspension is unbound: here nothing
# stops the editor, and keys typed while it has given the terminal back
# (in its ordinary modes) would reach it as signals.
STARTUP = """unbind-key M-S
unbind-key ^XD
store-procedure stay
  set $gflags &bor $gflags 4
  set $gflags &sub $gflags 4
!endm
set $exithook stay
set $popwait FALSE
"""


def one_key(rnd, rows, cols):
    r = rnd.random()
    if r < 0.45:
        return bytes([rnd.randrange(0x20, 0x7f)])
    if r < 0.60:
        c = rnd.randrange(0, 0x20)
        return bytes([c])
    if r < 0.70:
        return b"\x1b" + bytes([rnd.randrange(0x20, 0x7f)])
    if r < 0.78:
        return b"\x18" + bytes([rnd.choice([rnd.randrange(0x20, 0x7f), rnd.randrange(0, 0x20)])])
    if r < 0.84:
        return rnd.choice(FNKEYS).encode()
    if r < 0.90:
        button = rnd.choice([0, 1, 2, 32, 34, 35, 64, 65])
        x, y = rnd.randrange(1, cols + 1), rnd.randrange(1, rows + 1)
        return ("\x1b[<%d;%d;%d%s" % (button, x, y, rnd.choice("Mm"))).encode()
    if r < 0.92:
        text = "".join(rnd.choice("abc xyz\n\t{}()") for _ in range(rnd.randrange(0, 40)))
        return ("\x1b[200~" + text + "\x1b[201~").encode()
    if r < 0.96:
        return b"\x07"
    if r < 0.98:
        return bytes([rnd.randrange(0x80, 0x100)])
    return b"\x1b" + bytes([rnd.randrange(0, 0x20)])


def snapshot(paths):
    state = {}
    for top in paths:
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames[:] = [d for d in dirnames if not d.startswith("build") and d != ".git"]
            for f in filenames:
                p = os.path.join(dirpath, f)
                try:
                    with open(p, "rb") as fh:
                        state[p] = hashlib.sha1(fh.read()).hexdigest()
                except OSError:
                    state[p] = None
    return state


def drain(k, timeout=0.0):
    """Read what the editor sent, without a screen: the screen is rebuilt at
    the end."""
    end = time.time() + timeout
    while True:
        r, _, _ = select.select([k.fd], [], [], max(0.0, end - time.time()))
        if not r:
            return
        try:
            if not os.read(k.fd, 65536):
                return
        except OSError:
            return


def feed(k, data, timeout=30.0):
    """Write the keys while reading what the editor sends, so that neither
    side waits on a full pseudo-terminal."""
    end = time.time() + timeout
    while data and time.time() < end:
        r, w, _ = select.select([k.fd], [k.fd], [], 0.5)
        if r:
            try:
                os.read(k.fd, 65536)
            except OSError:
                return
        if w:
            try:
                n = os.write(k.fd, data)
                data = data[n:]
            except BlockingIOError:
                pass
            except OSError:
                return


def alive(k):
    if k.status is not None:
        return False
    pid, st = os.waitpid(k.pid, os.WNOHANG)
    if pid:
        k.status = os.waitstatus_to_exitcode(st)
        return False
    return True


def start(args, scratch, env):
    k = Kadre(args, cwd=scratch, env=env)
    k.wait_for("Kadrel")          # raw mode is on: no key becomes a signal
    fcntl.fcntl(k.fd, fcntl.F_SETFL, fcntl.fcntl(k.fd, fcntl.F_GETFL) | os.O_NONBLOCK)
    return k


def soak(nkeys, seed, work):
    scratch = os.path.join(work, "scratch")
    outside = os.path.join(work, "outside")
    logs = os.path.join(work, "logs")
    for d in (scratch, outside, logs):
        os.makedirs(d, exist_ok=True)
    with open(os.path.join(outside, "keep.txt"), "w") as f:
        f.write("outside the scratch directory\n")
    with open(os.path.join(scratch, ".kadrerc"), "w") as f:
        f.write(STARTUP)
    for name, text in (("a.txt", "alpha\nbeta\n"), ("b.c", "int main()\n{\n\treturn 0;\n}\n")):
        with open(os.path.join(scratch, name), "w") as f:
            f.write(text)
    watched = [outside, os.path.join(SRC, "doc"), os.path.join(SRC, "src")]
    before = snapshot(watched)
    env = {"HOME": scratch,
           "ASAN_OPTIONS": "log_path=%s/asan:detect_leaks=0" % logs,
           "UBSAN_OPTIONS": "log_path=%s/ubsan:print_stacktrace=1" % logs}
    rnd = random.Random(seed)
    args = ["-r", "a.txt", "b.c"]
    k = start(args, scratch, env)
    restarts = 0
    try:
        sent = 0
        while sent < nkeys:
            chunk = b"".join(one_key(rnd, k.rows, k.cols) for _ in range(16))
            sent += 16
            feed(k, chunk)
            drain(k, 0.001)
            if not alive(k):
                if k.status != 0 or os.listdir(logs):
                    break
                # Left through some way the exit hook does not see: go on.
                k.close()
                restarts += 1
                k = start(args, scratch, env)
                drain(k, 0.3)
        problems = []
        if alive(k):
            # Whatever state the keys left: the abort key ends it, and a
            # typed command line works in a buffer of its own.
            drain(k, 0.5)
            fcntl.fcntl(k.fd, fcntl.F_SETFL, fcntl.fcntl(k.fd, fcntl.F_GETFL) & ~os.O_NONBLOCK)
            k.screen.reset()
            os.write(k.fd, keys("^G ^G ^G"))
            drain(k, 0.3)
            for line in ("delete-other-windows", "select-buffer soakcheck", "insert-string soak-ok"):
                os.write(k.fd, keys("^G M-^X"))
                time.sleep(0.1)
                k.type(line)
                k.send("RET")
            k.send("M-^L")
            try:
                k.wait_for("soak-ok", timeout=10)
            except AssertionError as e:
                problems.append("no answer after the keys: %s" % e)
        else:
            problems.append("the editor ended with status %r" % k.status)
        reports = sorted(os.listdir(logs))
        for r in reports:
            with open(os.path.join(logs, r)) as f:
                problems.append("sanitizer report %s:\n%s" % (r, f.read()[:4000]))
        after = snapshot(watched)
        changed = sorted(p for p in set(before) | set(after) if before.get(p) != after.get(p))
        if changed:
            problems.append("files outside the scratch directory changed: %s" % changed)
        return problems, sent, restarts
    finally:
        k.close()


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else int(os.environ.get("SOAK_KEYS", "100000"))
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else int(time.time())
    print("soak: %d keys, seed %d, %s" % (n, seed, BIN))
    with tempfile.TemporaryDirectory() as work:
        start = time.time()
        problems, sent, restarts = soak(n, seed, work)
    print("soak: %d keys in %.1f s, %d restarts" % (sent, time.time() - start, restarts))
    for p in problems:
        print(p)
    print("%d passed, %d failed" % (0 if problems else 1, 1 if problems else 0))
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
