#!/usr/bin/python3
"""Search benchmark: literal and MAGIC search to the last line of a 100 MB
file and replace-all of 200,000 matches in a 10 MB file, each beside
grep -c and sed on the same file, measured in the same run."""
import os
import subprocess
import sys
import tempfile
import time

from benchlib import build_driver


def make_file(path, size, line_for):
    with open(path, "w") as f:
        n = 0
        i = 0
        while n < size:
            line = line_for(i)
            f.write(line)
            n += len(line)
            i += 1
    return i


def clock(cmd, **kw):
    t0 = time.perf_counter()
    r = subprocess.run(cmd, capture_output=True, text=True, **kw)
    return time.perf_counter() - t0, r


def driver(exe, *args, env=None):
    r = subprocess.run([exe, *args], capture_output=True, text=True, env=env)
    if not r.stdout.strip():
        return None, "driver failed (%d) %s" % (r.returncode, r.stderr.strip())
    secs, rest = r.stdout.split(" ", 1)
    return float(secs), rest.strip()


def row(name, ours, note, base_name, base):
    ours_s = "%.3f s" % ours if ours is not None else "failed"
    print("  %-34s kadre %-10s %-28s %s %.3f s" % (name, ours_s, "(" + note + ")", base_name, base))


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: search_bench.py path/to/kadre")
    with tempfile.TemporaryDirectory() as work:
        exe = build_driver("search_driver", sys.argv[1], work)
        big = os.path.join(work, "big.txt")
        lines = make_file(big, 100 * 1024 * 1024,
                          lambda i: "line %d of filler text, the quick brown fox jumps\n" % i)
        with open(big, "a") as f:
            f.write("the final needle line\n")
        print("search: 100 MB file, %d lines (time of the search only; load excluded)" % (lines + 1))

        t, note = driver(exe, big, "literal", "final needle")
        bt, _ = clock(["grep", "-c", "final needle", big])
        lit_bt = bt
        row("literal search to the last line", t, note, "grep -c", bt)

        t, note = driver(exe, big, "magic", "f[a-z]*l ne+dle")
        bt, _ = clock(["grep", "-c", "f[a-z]*l ne\\+dle", big])
        row("MAGIC search to the last line", t, note, "grep -c", bt)

        # The same two searches with the editor working in characters
        # (UTF-8 mode) over this ASCII text.
        u8 = dict(os.environ, KADRE_BENCH_UTF8="1")
        t, note = driver(exe, big, "literal", "final needle", env=u8)
        row("literal search, UTF-8 mode", t, note, "grep -c", lit_bt)
        t, note = driver(exe, big, "magic", "f[a-z]*l ne+dle", env=u8)
        row("MAGIC search, UTF-8 mode", t, note, "grep -c", bt)

        mid = os.path.join(work, "mid.txt")
        # Lines of 49 bytes; the first 50,000 hold four matches each, so
        # 200,000 matches in 10 MB.
        hit = "foo bar foo baz foo qux foo end padding.........\n"
        miss = "no matches on this line at all, just padding....\n"
        make_file(mid, 10 * 1024 * 1024, lambda i: hit if i < 50000 else miss)
        with open(mid) as f:
            count = f.read().count("foo")
        print("replace: 10 MB file, %d matches" % count)
        t, note = driver(exe, mid, "replace", "foo", "quux")
        bt, _ = clock(["sed", "-e", "s/foo/quux/g", mid])
        row("replace-all", t, note, "sed s///g", bt)

if __name__ == "__main__":
    main()
