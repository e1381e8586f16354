#!/usr/bin/python3
"""Kadrel beside other editors, in one run, on the same generated files.

Every editor runs in a real pseudo-terminal of 80x24 and is driven with
keystrokes sent as type-ahead. A scenario's time runs from the start of the
editor (or from the first key, for the scenarios that act on an open file)
to the last byte the editor writes before it falls quiet, or to its exit.
Peak memory is the editor process's own peak resident set; terminal bytes
are the bytes it wrote during the timed part. Every file an editor writes
is checked; a failed check is shown in the table instead of a figure.

Peers missing from the machine are installed with apt-get when run as
root, otherwise skipped with a note. Usage: peers.py path/to/kadre [runs]
"""
import fcntl
import os
import pty
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

import pyte

ROWS, COLS = 24, 80
QUIET = 0.4                     # seconds of silence that end a scenario
BIG_LINES = 1500000
MID_WORDS = 200000


# ---- files

def make_big(path):
    # About 102 MB in 1.5 million lines; the last line holds a word found
    # nowhere else, for the search.
    with open(path, "wb") as f:
        chunk = []
        for i in range(BIG_LINES):
            tail = b"ZQXEND" if i == BIG_LINES - 1 else b""
            chunk.append(b"line %07d " % i + b"abcdefghij" * 5 + b"x" * (i % 9) + tail + b"\n")
            if len(chunk) == 10000:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk))


def make_mid(path):
    # Just under 10 MB (Emacs asks before opening 10 MB and more) holding
    # 200,000 occurrences of "the", all in lower case so that every
    # editor's default case rule finds the same ones.
    words = [b"quick", b"brown", b"fox", b"jumps", b"over", b"lazy", b"dog", b"and", b"runs",
             b"away", b"from", b"hunter", b"into", b"forest", b"while", b"birds", b"sing"]
    out, n, i = [], 0, 0
    size = 0
    while n < MID_WORDS:
        line = []
        for j in range(14):
            line.append(words[(i * 7 + j * 3) % len(words)])
            if j % 7 == 0:
                line.append(b"the")
                n += 1
        i += 1
        text = b" ".join(line) + b" " + b"o" * (i % 23) + b"\n"
        size += len(text)
        out.append(text)
    with open(path, "wb") as f:
        f.write(b"".join(out))
    assert size < 10000000, size


def typed_text():
    # 20,000 characters of prose, a line break every 60 or so.
    words = "now is the time for all good people to come to the aid of their party".split()
    out, line, n = [], [], 0
    while n < 20000:
        w = words[n % len(words)] if not line else words[(n * 5) % len(words)]
        line.append(w)
        if sum(len(x) + 1 for x in line) > 60:
            out.append(" ".join(line) + "\r")
            line = []
        n = sum(len(x) for x in out) + sum(len(x) + 1 for x in line)
    text = ("".join(out) + " ".join(line))[:20000]
    return text.encode()


# ---- one editor in a pty

class Session:
    def __init__(self, argv, cwd, env=None):
        self.screen = pyte.Screen(COLS, ROWS)
        self.stream = pyte.ByteStream(self.screen)
        self.bytes = 0
        self.last = time.perf_counter()
        self.status = None
        self.rusage = None
        self.hwm = 0
        e = dict(os.environ)
        e.update({"TERM": "xterm", "HOME": cwd, "LANG": "C.UTF-8"})
        e.pop("DISPLAY", None)
        if env:
            e.update(env)
        self.start = time.perf_counter()
        pid, fd = pty.fork()
        if pid == 0:
            try:
                os.chdir(cwd)
                os.execvpe(argv[0], argv, e)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        fl = fcntl.fcntl(fd, fcntl.F_GETFL)
        fcntl.fcntl(fd, fcntl.F_SETFL, fl | os.O_NONBLOCK)
        self.pending = b""
        self.mark = self.start

    def _read(self, timeout):
        w = [self.fd] if self.pending else []
        r, wr, _ = select.select([self.fd], w, [], timeout)
        if wr:
            try:
                n = os.write(self.fd, self.pending[:4096])
                self.pending = self.pending[n:]
            except BlockingIOError:
                pass
        if r:
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                data = b""
            if not data:
                self._reap(block=True)
                return False
            self.last = time.perf_counter()
            self.bytes += len(data)
            try:
                self.stream.feed(data)
            except Exception:        # a private sequence pyte cannot take
                self.stream = pyte.ByteStream(self.screen)
        self._hwm()
        self._reap()
        return self.status is None

    def _hwm(self):
        # The peak resident set of the editor itself (reset by exec, unlike
        # the rusage figure, which would include the forked bench).
        try:
            with open("/proc/%d/status" % self.pid) as st:
                for line in st:
                    if line.startswith("VmHWM:"):
                        self.hwm = max(self.hwm, int(line.split()[1]))
        except (OSError, ValueError):
            pass

    def _reap(self, block=False):
        if self.status is not None:
            return
        pid, st, ru = os.wait4(self.pid, 0 if block else os.WNOHANG)
        if pid:
            self.status = st
            self.rusage = ru
            self.ended = time.perf_counter()

    def raw(self, limit=60):
        """Waits until the editor has put the terminal in raw mode, so that
        keys sent from then on reach it as typed."""
        end = time.perf_counter() + limit
        while time.perf_counter() < end:
            if not termios.tcgetattr(self.fd)[3] & termios.ICANON:
                return True
            if not self._read(0.002):
                return False
        return False

    def send(self, data):
        self.raw()
        self.pending += data
        self.mark = time.perf_counter()
        self.bytes = 0

    def text(self):
        return "\n".join(self.screen.display)

    def settle(self, done=lambda s: True, limit=120):
        """Waits until done() holds, the editor has written something since
        the last keys and has then been quiet for QUIET seconds; returns the
        later of its last output and the moment done() first held, or None
        on time-out."""
        end = time.perf_counter() + limit
        done_at = None
        while time.perf_counter() < end:
            alive = self._read(0.01)
            now = time.perf_counter()
            if done_at is None and not self.pending and self.last > self.mark and done(self):
                done_at = now
            if done_at is not None and now - self.last >= QUIET:
                return max(self.last, done_at)
            if not alive:
                return None if done_at is None else max(self.last, done_at)
        return None

    def wait_exit(self, limit=120):
        end = time.perf_counter() + limit
        while self.status is None and time.perf_counter() < end:
            self._read(0.05)
        return self.ended if self.status is not None else None

    def kill(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self._reap(block=True)
        try:
            os.close(self.fd)
        except OSError:
            pass

    def peak_mb(self):
        return self.hwm / 1024 if self.hwm else None


# ---- the editors: their command lines and keys

ESC = b"\x1b"


def ctl(c):
    return bytes([ord(c.upper()) ^ 0x40])


EDITORS = {
    "kadre": dict(
        argv=lambda kadre, f: [kadre] + f,
        quit=ctl("x") + ctl("c"), quit_discard=ctl("x") + ctl("c") + b"y",
        end=ESC + b">",
        search=lambda w: ctl("s") + w + ESC,
        replace=lambda a, b: ESC + b"r" + a + ESC + b + ESC,
        save=ctl("x") + ctl("s"),
        saveas=lambda n: ctl("x") + ctl("w") + n + b"\r",
        pgdn=ctl("v"), undo=ctl("_")),
    "vim": dict(
        argv=lambda _, f: ["vim", "-u", "NONE", "-N", "-n", "-i", "NONE"] + f,
        quit=b":qa!\r", quit_discard=b":qa!\r",
        end=b"G",
        search=lambda w: b"/" + w + b"\r",
        replace=lambda a, b: b":%s/" + a + b"/" + b + b"/g\r",
        save=b":w\r",
        saveas=lambda n: b":w " + n + b"\r",
        pgdn=ctl("f"), undo=b"u", typein=lambda t: b"i" + t + ESC),
    "nano": dict(
        argv=lambda _, f: ["nano", "--ignorercfiles"] + f,
        quit=ctl("x"), quit_discard=ctl("x") + b"n",
        end=ESC + b"/",
        search=lambda w: ctl("w") + w + b"\r",
        replace=lambda a, b: ESC + b"r" + a + b"\r" + b + b"\r" + b"a",
        save=ctl("o") + b"\r",
        saveas=lambda n: ctl("o") + ctl("k") + n + b"\r" + b"y",
        pgdn=ctl("v"), undo=ESC + b"u"),
    "emacs": dict(
        argv=lambda _, f: ["emacs", "-nw", "-Q", "--eval", "(setq large-file-warning-threshold nil)"] + f,
        quit=ctl("x") + ctl("c"), quit_discard=ctl("x") + ctl("c") + b"yes\r",
        end=ESC + b">",
        search=lambda w: ctl("s") + w + b"\r",
        replace=lambda a, b: ESC + b"xreplace-string\r" + a + b"\r" + b + b"\r",
        save=ctl("x") + ctl("s"),
        saveas=lambda n: ctl("x") + ctl("w") + n + b"\r",
        pgdn=ctl("v"), undo=ctl("_")),
}
PKG = {"vim": "vim", "nano": "nano", "emacs": "emacs-nox"}


def loop_cmd(name, work, kadre):
    """The million-pass loop in the editor's own language, as a command
    line run outside a terminal; None when the editor has no language."""
    if name == "kadre":
        with open(os.path.join(work, "loop.cmd"), "w") as f:
            f.write("set %i 0\n!while &less %i 1000000\n  set %i &add %i 1\n!endwhile\n"
                    "insert-string %i\nwrite-file loop.out\nexit-kadre\n")
        return [kadre, "@loop.cmd"]
    if name == "vim":
        with open(os.path.join(work, "loop.vim"), "w") as f:
            f.write("let i = 0\nwhile i < 1000000\n  let i = i + 1\nendwhile\n"
                    "call writefile([i], 'loop.out')\nqa!\n")
        return ["vim", "-u", "NONE", "-N", "-n", "-i", "NONE", "-es", "-S", "loop.vim"]
    if name == "emacs":
        return ["emacs", "-Q", "--batch", "--eval",
                "(progn (setq i 0) (while (< i 1000000) (setq i (1+ i)))"
                " (write-region (number-to-string i) nil \"loop.out\"))"]
    return None


# ---- scenarios: each returns (seconds, peak MB, bytes) or a failure text

def same(path, ref):
    with open(path, "rb") as a, open(ref, "rb") as b:
        return a.read().rstrip(b"\n") == b.read().rstrip(b"\n")


def run_keys(ed, kadre, work, files, keys, done, timed_from_start=True, ready=None):
    s = Session(ed["argv"](kadre, files), work)
    try:
        if ready is not None:
            if s.settle(ready) is None:
                return "not ready"
        t0 = s.start if timed_from_start else time.perf_counter()
        s.send(keys)
        t = s.settle(done)
        if t is None:
            return "timed out"
        nbytes = s.bytes
        s.send(ed["quit_discard"])
        s.wait_exit(30)
        return (t - t0, s.peak_mb(), nbytes)
    finally:
        s.kill()


def run_exit(ed, kadre, work, files, keys):
    s = Session(ed["argv"](kadre, files), work)
    try:
        s.send(keys)
        t = s.wait_exit(120)
        if t is None:
            return "timed out"
        return (t - s.start, s.peak_mb(), s.bytes)
    finally:
        s.kill()


def scenarios(name, ed, kadre, work, f):
    big, mid = f["big"], f["mid"]
    last = "line %07d" % (BIG_LINES - 1)

    def reset(path):
        shutil.copyfile(f["mid_orig"], path)

    def sc_start():
        return run_exit(ed, kadre, work, [], ed["quit"])

    def sc_open():
        return run_keys(ed, kadre, work, [big], ed["end"], lambda s: last in s.text())

    def sc_search():
        return run_keys(ed, kadre, work, [big], ed["search"](b"ZQXEND"),
                        lambda s: last in s.text())

    def sc_replace():
        reset(mid)
        r = run_exit(ed, kadre, work, [mid], ed["replace"](b"the", b"THAT") + ed["save"] + ed["quit"])
        if isinstance(r, tuple) and not same(mid, f["mid_sed"]):
            return "wrong output"
        return r

    def sc_pages():
        reset(mid)
        s = Session(ed["argv"](kadre, [mid]), work)
        try:
            if s.settle(lambda s: "quick" in s.text()) is None:
                return "not ready"
            t0 = time.perf_counter()
            s.send(ed["pgdn"] * 300)
            t = s.settle(lambda s: "quick" in s.text())
            if t is None:
                return "timed out"
            return (t - t0, None, s.bytes)
        finally:
            s.kill()

    def sc_lines():
        # One line down at a time past the bottom of the window, each key
        # sent once the editor has drawn the one before. The time is the
        # sum of the waits from a key to the editor's last output for it.
        reset(mid)
        s = Session(ed["argv"](kadre, [mid]), work)
        try:
            if s.settle(lambda s: "quick" in s.text()) is None:
                return "not ready"
            s.send(ctl("n") * (ROWS - 3))
            if s.settle() is None:
                return "not ready"
            total, spent = 0, 0.0
            for _ in range(200):
                s.send(ctl("n"))
                end = time.perf_counter() + 10
                while True:
                    s._read(0.002)
                    now = time.perf_counter()
                    if s.last > s.mark and now - s.last >= 0.03:
                        break
                    if now > end:
                        return "timed out"
                total += s.bytes
                spent += s.last - s.mark
            return (spent, None, total)
        finally:
            s.kill()

    def sc_type():
        out = os.path.join(work, "typed-%s.txt" % name)
        if os.path.exists(out):
            os.unlink(out)
        s = Session(ed["argv"](kadre, [out]), work)
        try:
            if s.settle() is None:
                return "not ready"
            text = f["typed"]
            t0 = time.perf_counter()
            s.send(ed.get("typein", lambda t: t)(text))
            tail = text.split(b"\r")[-1][-20:].decode()
            t = s.settle(lambda s: tail in s.text(), limit=300)
            if t is None:
                return "timed out"
            nbytes = s.bytes
            s.send(ed["save"])
            s.settle(lambda s: os.path.exists(out))
            s.send(ed["quit_discard"])
            s.wait_exit(30)
        finally:
            s.kill()
        with open(out, "rb") as g:
            if g.read().rstrip(b"\n") != text.replace(b"\r", b"\n"):
                return "wrong output"
        return (t - t0, None, nbytes)

    def sc_undo():
        reset(mid)
        out = os.path.join(work, "undone-%s.txt" % name)
        if os.path.exists(out):
            os.unlink(out)
        s = Session(ed["argv"](kadre, [mid]), work)
        try:
            s.send(ed["replace"](b"the", b"THAT"))
            if s.settle(lambda s: "THAT" in s.text()) is None:
                return "no replace"
            t0 = time.perf_counter()
            s.send(ed["undo"])
            t = s.settle(lambda s: "THAT" not in s.text())
            if t is None:
                return "timed out"
            nbytes = s.bytes
            s.send(ed["saveas"](out.encode()))
            s.settle(lambda s: os.path.exists(out) and os.path.getsize(out) >= os.path.getsize(mid) - 1)
            s.send(ed["quit_discard"])
            s.wait_exit(30)
        finally:
            s.kill()
        if not os.path.exists(out) or not same(out, f["mid_orig"]):
            return "wrong output"
        return (t - t0, None, nbytes)

    def sc_loop():
        cmd = loop_cmd(name, work, kadre)
        if cmd is None:
            return "n/a"
        outf = os.path.join(work, "loop.out")
        if os.path.exists(outf):
            os.unlink(outf)
        s = Session(cmd, work)
        try:
            t = s.wait_exit(120)
            if t is None:
                return "timed out"
        finally:
            s.kill()
        with open(outf) as g:
            if g.read().strip() != "1000000":
                return "wrong result"
        return (t - s.start, s.peak_mb(), s.bytes)

    def sc_saveas():
        out = os.path.join(work, "saved-%s.txt" % name)
        if os.path.exists(out):
            os.unlink(out)
        size = os.path.getsize(big)
        r = run_keys(ed, kadre, work, [big], ed["saveas"](out.encode()),
                     lambda s: os.path.exists(out) and os.path.getsize(out) >= size,
                     timed_from_start=False, ready=lambda s: "line 0000000" in s.text())
        if isinstance(r, tuple) and not same(out, big):
            return "wrong output"
        if os.path.exists(out):
            os.unlink(out)
        return r

    return [
        ("start+quit", sc_start),
        ("open 100MB, go to end", sc_open),
        ("search to end", sc_search),
        ("replace-all 10MB, save", sc_replace),
        ("300 page-downs", sc_pages),
        ("200 line-downs", sc_lines),
        ("20,000 typed chars", sc_type),
        ("undo replace-all", sc_undo),
        ("1M-pass loop", sc_loop),
        ("save 100MB as", sc_saveas),
    ]


# ---- the run

def available(name):
    if name == "kadre":
        return True
    if shutil.which(name):
        return True
    if os.geteuid() == 0:
        print("installing %s with apt-get" % PKG[name])
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        r = subprocess.run(["apt-get", "install", "-y", PKG[name]], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if r.returncode != 0:
            subprocess.run(["apt-get", "update"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run(["apt-get", "install", "-y", PKG[name]], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return shutil.which(name) is not None
    print("%s is not installed and this is not root: skipped" % name)
    return False


def timed(cmd, runs):
    ts = []
    for _ in range(runs):
        t0 = time.perf_counter()
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        ts.append(time.perf_counter() - t0)
    return statistics.median(ts)


def fmt(r, i, unit):
    if r is None:
        return "-"
    if isinstance(r, str):
        return r
    return unit % r if r is not None else "-"


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: peers.py path/to/kadre [runs] [scenario-words]")
    kadre = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    only = sys.argv[3:]
    names = [n for n in EDITORS if available(n)]
    work = tempfile.mkdtemp(prefix="kadre-peers-")
    try:
        f = {"big": os.path.join(work, "big.txt"), "mid": os.path.join(work, "mid.txt"),
             "mid_orig": os.path.join(work, "mid.orig"), "mid_sed": os.path.join(work, "mid.sed")}
        make_big(f["big"])
        make_mid(f["mid_orig"])
        with open(f["mid_sed"], "wb") as g:
            subprocess.run(["sed", "s/the/THAT/g", f["mid_orig"]], stdout=g, check=True)
        f["typed"] = typed_text()
        bigsize = os.path.getsize(f["big"])
        sed = timed(["sh", "-c", "sed s/the/THAT/g %s > %s/sed.out" % (f["mid_orig"], work)], runs)
        wcl = timed(["wc", "-l", f["big"]], runs)
        results = {}                 # (scenario, editor) -> list of runs
        order = []
        for name in names:
            for label, fn in scenarios(name, EDITORS[name], kadre, work, f):
                if only and not any(w in label for w in only):
                    continue
                if label not in order:
                    order.append(label)
                rs = []
                for _ in range(runs):
                    r = fn()
                    rs.append(r)
                    print("  %s / %s: %s" % (name, label, r), file=sys.stderr, flush=True)
                    if not isinstance(r, tuple):
                        break
                results[(label, name)] = rs
        print("%d runs each, medians; %s, %d cores; big file %.1f MB, %d lines"
              % (runs, time.strftime("%Y-%m-%d"), os.cpu_count(), bigsize / 1e6, BIG_LINES))
        print("%-24s" % "scenario" + "".join("%26s" % n for n in names))
        med = {}
        for label in order:
            row = "%-24s" % label
            for name in names:
                rs = results.get((label, name), ["-"])
                bad = [r for r in rs if not isinstance(r, tuple)]
                if bad:
                    row += "%26s" % bad[0]
                    continue
                t = statistics.median(r[0] for r in rs)
                mems = [r[1] for r in rs if r[1] is not None]
                m = statistics.median(mems) if mems else None
                b = statistics.median(r[2] for r in rs)
                med[(label, name)] = (t, m, b)
                cell = "%.3fs %s %dB" % (t, "%.0fMB" % m if m else "-", b)
                row += "%26s" % cell
            print(row)
        print("baselines: sed s/the/THAT/g on the 10 MB file %.3fs, wc -l on the big file %.3fs" % (sed, wcl))
        if "kadre" in names and "search to end" in order:
            print("note: kadre's search ends with ESC, its search terminator; a lone ESC is taken"
                  " as a key once nothing follows it within 100 ms, and that wait is in kadre's"
                  " search figure")

        def ratio(label, what, a, b, target):
            if a is None or b is None:
                return
            print("  %-58s %6.2f  (target %s)" % (what, a / b, target))

        def get(label, name, i=0):
            v = med.get((label, name))
            return v[i] if v else None

        print("target ratios:")
        ratio("", "loop: kadre / emacs --batch", get("1M-pass loop", "kadre"), get("1M-pass loop", "emacs"), "<= 1")
        ratio("", "loop: kadre / vim -es", get("1M-pass loop", "kadre"), get("1M-pass loop", "vim"), "<= 0.25")
        ratio("", "replace-all+save: kadre / sed", get("replace-all 10MB, save", "kadre"), sed, "<= 1.2")
        m = get("open 100MB, go to end", "kadre", 1)
        if m:
            print("  %-58s %6.2f  (target <= 1.35)" % ("peak memory after open / file size", m * 1048576 / bigsize))
        ratio("", "open+end: kadre / wc -l", get("open 100MB, go to end", "kadre"), wcl, "<= 8")
        for label in ("300 page-downs", "200 line-downs", "20,000 typed chars"):
            peers = [get(label, n, 2) for n in names if n != "kadre" and get(label, n, 2) is not None]
            if peers and min(peers) > 0 and get(label, "kadre", 2) is not None:
                ratio("", "%s: kadre bytes / fewest of peers" % label,
                      get(label, "kadre", 2), min(peers), "<= 1.1")
        for label in order:
            k = get(label, "kadre")
            peers = [get(label, n) for n in names if n != "kadre" and get(label, n) is not None]
            if k is not None and peers:
                ratio("", "%s: kadre / fastest peer" % label, k, min(peers), "< 1")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
