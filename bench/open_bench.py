#!/usr/bin/python3
"""Opening large files and typing at the end of one, kadre alone, in an
80x24 pty with keys sent as type-ahead (the harness of peers.py).

- open + go to the end of the 102 MB / 1.5 M-line file, beside `wc -l` on
  the same file in the same run;
- the same for a file ten times as large (about 1 GB): its time against the
  100 MB time shows whether reading grows linearly. The 1 GB file is made
  only when the disk and the memory have room for it, and always deleted;
- 2,000 characters typed at the end of the 1.5 M-line file, from the first
  key until the last one shows, per key, beside the same typing into a
  1,000-line file.

Usage: open_bench.py path/to/kadre [runs]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peers  # noqa: E402

ESC = b"\x1b"
QUIT = b"\x18\x03y"          # ^X^C, and yes to discarding the changes
TYPED = 2000
BIG_LINES = peers.BIG_LINES


def last_line(lines):
    return "line %07d" % (lines - 1)


def open_end(kadre, work, path, lines):
    """Seconds from the start until the file's last line shows; peak MB."""
    s = peers.Session([kadre, path], work)
    try:
        s.send(ESC + b">")
        want = last_line(lines)
        t = s.settle(lambda s: want in s.text(), limit=300)
        if t is None:
            return None
        r = (t - s.start, s.peak_mb())
        s.send(QUIT)
        s.wait_exit(60)
        return r
    finally:
        s.kill()


def type_at_end(kadre, work, path, lines):
    """Seconds per key for TYPED characters typed at the end of the file."""
    s = peers.Session([kadre, path], work)
    try:
        s.send(ESC + b">")
        want = last_line(lines)
        if s.settle(lambda s: want in s.text(), limit=300) is None:
            return None
        words = b"now is the time for all good people "
        text = (words * (TYPED // len(words) + 1))[:TYPED - 6] + b"QZ%04d" % (TYPED % 10000)
        tail = text[-12:].decode()
        t0 = time.perf_counter()
        s.send(text)
        t = s.settle(lambda s: tail in s.text(), limit=300)
        if t is None:
            return None
        s.send(QUIT)
        s.wait_exit(60)
        return (t - t0) / TYPED
    finally:
        s.kill()


def median(xs):
    xs = [x for x in xs if x is not None]
    return statistics.median(xs) if xs else None


def room_for(path_dir, size):
    """Free disk and available memory for a file of size bytes, or why not."""
    disk = shutil.disk_usage(path_dir).free
    avail = 0
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                avail = int(line.split()[1]) * 1024
    if disk < 2 * size:
        return "only %.1f GB free on disk" % (disk / 1e9)
    if avail < 3 * size:
        return "only %.1f GB of memory available" % (avail / 1e9)
    return None


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: open_bench.py path/to/kadre [runs]")
    kadre = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    work = tempfile.mkdtemp(prefix="kadre-open-")
    try:
        big = os.path.join(work, "big.txt")
        peers.make_big(big)
        size = os.path.getsize(big)
        small = os.path.join(work, "small.txt")
        with open(big, "rb") as f, open(small, "wb") as g:
            g.write(b"".join(f.readline() for _ in range(1000)))

        wcl = peers.timed(["wc", "-l", big], runs)
        opens = [open_end(kadre, work, big, BIG_LINES) for _ in range(runs)]
        t100 = median([o[0] for o in opens if o])
        mem = median([o[1] for o in opens if o and o[1]])
        print("open: %.1f MB file of %d lines, %d runs, medians" % (size / 1e6, BIG_LINES, runs))
        if t100 is None:
            print("  open 100 MB, go to end: failed")
            return 1
        print("  wc -l                          %.3f s" % wcl)
        print("  kadre open 100 MB, go to end   %.3f s  (%.2f x wc -l, target <= 8)" % (t100, t100 / wcl))
        if mem:
            print("  peak memory after opening      %.1f MiB  (%.3f x the file, target <= 1.35)"
                  % (mem, mem * 1048576 / size))

        typed = median([type_at_end(kadre, work, big, BIG_LINES) for _ in range(runs)])
        typed_small = median([type_at_end(kadre, work, small, 1000) for _ in range(runs)])
        if typed is None or typed_small is None:
            print("  typing at the end: failed")
        else:
            print("  %d keys typed at the end      %.3f ms a key  (1,000-line file %.3f ms; target < 1)"
                  % (TYPED, typed * 1e3, typed_small * 1e3))

        huge = os.path.join(work, "huge.txt")
        why = room_for(work, 10 * size)
        if why:
            print("  open 1 GB: skipped, %s" % why)
            return 0
        try:
            with open(big, "rb") as f:
                data = f.read()
            with open(huge, "wb") as g:
                for _ in range(10):
                    g.write(data)
            del data
            hsize = os.path.getsize(huge)
            hwc = peers.timed(["wc", "-l", huge], runs)
            hopens = [open_end(kadre, work, huge, BIG_LINES) for _ in range(runs)]
            t1g = median([o[0] for o in hopens if o])
            hmem = median([o[1] for o in hopens if o and o[1]])
        finally:
            if os.path.exists(huge):
                os.unlink(huge)
        if t1g is None:
            print("  open 1 GB: failed")
            return 1
        print("  open %.2f GB, go to end        %.3f s  (%.2f x the 100 MB time, target <= 11;"
              " wc -l %.3f s)" % (hsize / 1e9, t1g, t1g / t100, hwc))
        if hmem:
            print("  peak memory after opening      %.1f MiB  (%.3f x the file)" % (hmem, hmem * 1048576 / hsize))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
