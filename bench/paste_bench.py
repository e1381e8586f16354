"""A bracketed paste of 1 MB (about 14,000 lines of C) into a CMODE+WRAP
buffer, then a save, against a baseline measured in the same run: the
save alone of the same text opened as a file."""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import kadre_pty  # noqa: E402
import peers  # noqa: E402

kadre_pty.BIN = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/kadre")


def text():
    parts, size, i = [], 0, 0
    while size < 1 << 20:
        line = "%s{ if (x%d) {\tcall(%d); } /* word word word word word */ }\n" % ("    " * (i % 5), i, i)
        parts.append(line)
        size += len(line)
        i += 1
    return "".join(parts).encode(), i


def timed(work, args, action, lines):
    k = kadre_pty.Kadre(args, cwd=work, env={"HOME": work})
    try:
        k.wait_for("Kadrel", timeout=30)
        t = time.time()
        action(k)
        k.send("^X^S")
        k.wait_for("[Wrote %d lines]" % lines, timeout=60)
        took = time.time() - t
        k.send("^X^C")
        k.wait_exit(30)
        return took
    finally:
        k.close()


def shown(work, data, lines, runs=5):
    """The paste alone into a plain buffer, from its first byte until its
    last line is on the screen: the median of a few runs."""
    last = "call(%d)" % (lines - 1)
    took = []
    for _ in range(runs):
        out = os.path.join(work, "shown.c")
        if os.path.exists(out):
            os.unlink(out)
        s = peers.Session([kadre_pty.BIN, out], work, env={"HOME": work})
        try:
            s.settle()
            t0 = time.perf_counter()
            s.send(b"\x1b[200~" + data + b"\x1b[201~")
            t = s.settle(lambda s: last in s.text(), limit=60)
            if t is None:
                return None
            took.append(t - t0)
        finally:
            s.kill()
    return sorted(took)[len(took) // 2]


def main():
    work = tempfile.mkdtemp(prefix="kadre-bench-")
    try:
        data, lines = text()
        with open(os.path.join(work, "t.cmd"), "w") as f:
            f.write("add-global-mode cmode\nadd-global-mode wrap\nset $fillcol 60\n")
        with open(os.path.join(work, "file.c"), "wb") as f:
            f.write(data)

        def paste(k):
            blob = b"\x1b[200~" + data + b"\x1b[201~"
            for i in range(0, len(blob), 65536):
                os.write(k.fd, blob[i:i + 65536])
                k.pump(0.0)

        def touch(k):
            k.type("x")
            k.send("^H")

        base = timed(work, ["file.c"], touch, lines)
        took = timed(work, ["@t.cmd", "paste.c"], paste, lines)
        with open(os.path.join(work, "paste.c"), "rb") as f:
            same = f.read() == data
        print("text: %.1f MB, %d lines" % (len(data) / 1e6, lines))
        print("baseline save of the file:  %.3f s" % base)
        print("kadre paste+save:          %.3f s  (%.2f x baseline)%s" %
              (took, took / base, "" if same else "  TEXT DIFFERS"))
        alone = shown(work, data, lines)
        print("paste alone until shown:   %s  (target <= 0.1 s)" %
              ("%.3f s" % alone if alone is not None else "timed out"))
    finally:
        shutil.rmtree(work)


main()
