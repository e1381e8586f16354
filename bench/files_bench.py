"""Opening and saving a 100 MB file of 1.5 million lines, against a
baseline measured in the same run: reading the file and writing it back
with plain buffered I/O (no editor)."""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import kadre_pty  # noqa: E402

kadre_pty.BIN = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/kadre")
LINES = 1500000


def main():
    work = tempfile.mkdtemp(prefix="kadre-bench-")
    try:
        path = os.path.join(work, "big.txt")
        with open(path, "wb") as f:
            for i in range(LINES):
                f.write(b"%07d " % i + b"y" * (58 + i % 16) + b"\n")
        size = os.path.getsize(path)

        t = time.time()
        with open(path, "rb") as f:
            lines = f.read().split(b"\n")
        with open(os.path.join(work, "copy"), "wb") as f:
            f.write(b"\n".join(lines))
            f.flush()
            os.fsync(f.fileno())
        base = time.time() - t
        os.unlink(os.path.join(work, "copy"))

        k = kadre_pty.Kadre(["big.txt"], cwd=work, env={"HOME": work})
        try:
            t = time.time()
            k.wait_for("[Read %d lines]" % LINES, timeout=60)
            opened = time.time() - t
            k.type("X")
            t = time.time()
            k.send("^X^S")
            k.wait_for("[Wrote %d lines]" % LINES, timeout=60)
            saved = time.time() - t
            k.send("^X^C")
            k.wait_exit(60)
        finally:
            k.close()
        print("file: %.1f MB, %d lines" % (size / 1e6, LINES))
        print("baseline read+split+write+fsync: %.3f s" % base)
        print("kadre open (start-up included):  %.3f s  (%.2f x baseline)" % (opened, opened / base))
        print("kadre save (safe save, fsync):   %.3f s  (%.2f x baseline)" % (saved, saved / base))
    finally:
        shutil.rmtree(work)


main()
