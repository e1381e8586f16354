#!/usr/bin/python3
"""Editing benchmark: opening a 100 MB file of 1.5 million lines, going to
its end, typing 1,000 characters there, deleting them, an undo, paging up
and down, line moves with $posflag on, and saving, all through the real edit
loop and redisplay. Each step is measured beside the same step on a
1,000-line file in the same run (the per-key steps should not grow with the
file), opening and saving also beside cat and cp of the big file, and the
peak memory after reading beside the file's size."""
import os
import subprocess
import sys
import tempfile
import time

from benchlib import build_driver


def make_file(path, lines, width):
    # Lines of about width bytes, numbered so that no two are alike.
    pad = "the quick brown fox jumps over the lazy dog " * 4
    with open(path, "w") as f:
        for i in range(lines):
            head = "line %d " % i
            f.write(head + pad[:width - len(head) - 1] + "\n")


def run_driver(exe, path, out):
    r = subprocess.run([exe, path, out], capture_output=True, text=True)
    steps = {}
    for line in r.stdout.splitlines():
        name, secs, keys, note = (line.split(" ", 3) + ["", ""])[:4]
        steps[name] = (float(secs), int(keys), note)
    if r.returncode != 0:
        print("  driver failed (%d) %s" % (r.returncode, r.stderr.strip()))
    return steps


def clock(cmd):
    t0 = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - t0


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: editing_bench.py path/to/kadre")
    with tempfile.TemporaryDirectory() as work:
        exe = build_driver("editing_driver", sys.argv[1], work)
        big = os.path.join(work, "big.txt")
        small = os.path.join(work, "small.txt")
        nbig = 1500000
        make_file(big, nbig, 70)
        make_file(small, 1000, 70)
        size = os.path.getsize(big)
        print("editing: %.1f MB file of %d lines; baseline a 1,000-line file in the same run"
              % (size / 1e6, nbig))
        b = run_driver(exe, big, os.path.join(work, "big.out"))
        s = run_driver(exe, small, os.path.join(work, "small.out"))
        cat = clock(["cat", big])
        cp = clock(["cp", big, os.path.join(work, "copy.txt")])
        labels = [
            ("open", "open and first display"),
            ("end", "M-> to the end"),
            ("type", "type 1,000 characters"),
            ("delete", "delete them (^H x 1,000)"),
            ("undo", "undo"),
            ("page", "^Z ^V x 10 at the end"),
            ("posflag", "^P x 100, ^N x 100, $posflag"),
            ("save", "save"),
        ]
        for key, label in labels:
            if key not in b:
                print("  %-34s failed" % label)
                continue
            bs, keys, _ = b[key]
            ss = s.get(key, (0.0, 0, ""))[0]
            per = " (%.1f us/key)" % (bs / keys * 1e6) if keys > 1 else ""
            base = "1,000 lines %.4f s" % ss
            if key == "open":
                base += ", cat %.3f s" % cat
            if key == "save":
                base += ", cp %.3f s" % cp
            print("  %-34s kadre %.4f s%-18s %s" % (label, bs, per, base))
        if "rss" in b:
            rss = b["rss"][0] * 1024
            print("  %-34s kadre %.1f MB (%.2fx)          file %.1f MB"
                  % ("peak memory after reading", rss / 1e6, rss / size, size / 1e6))


if __name__ == "__main__":
    main()
