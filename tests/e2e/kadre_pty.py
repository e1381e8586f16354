"""Drive the real kadre binary in a pseudo-terminal and read its screen
through pyte. Keys are written in the editor's printed form."""
import fcntl
import os
import pty
import select
import signal
import struct
import termios
import time

import pyte

BIN = os.path.abspath(os.environ.get("KADRE_BIN") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build-test", "kadre"))


def keys(text):
    """Turn a printed key sequence ("^X^S", "M-x", plain text) into bytes.
    Tokens are separated by spaces; "SPC" is a space; a token that is not a
    key form is typed literally."""
    out = bytearray()
    for tok in text.split(" "):
        if tok == "":
            continue
        out += key(tok)
    return bytes(out)


def key(tok):
    if tok == "SPC":
        return b" "
    if tok == "ESC":
        return b"\x1b"
    if tok == "RET":
        return b"\r"
    if tok == "TAB":
        return b"\t"
    if tok == "DEL":
        return b"\x7f"
    out = bytearray()
    i = 0
    while i < len(tok):
        if tok.startswith("M-", i) and i + 2 < len(tok):
            out += b"\x1b"
            i += 2
            continue
        if tok[i] == "^" and i + 1 < len(tok):
            c = tok[i + 1]
            out.append(0x7f if c == "?" else (ord(c.upper()) ^ 0x40))
            i += 2
            continue
        out += tok[i].encode("latin-1")
        i += 1
    return bytes(out)


class Kadre:
    def __init__(self, args=(), rows=24, cols=80, env=None, cwd=None, term="xterm"):
        self.rows, self.cols = rows, cols
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.status = None
        e = dict(os.environ)
        # The byte behaviour is the default: a test that wants characters
        # asks for a UTF-8 locale itself.
        for v in ("LC_ALL", "LC_CTYPE"):
            e.pop(v, None)
        e["LANG"] = "C"
        e["TERM"] = term
        e.setdefault("HOME", cwd or os.getcwd())
        if env:
            e.update(env)
        e = {k: v for k, v in e.items() if v is not None}
        pid, fd = pty.fork()
        if pid == 0:
            try:
                if cwd:
                    os.chdir(cwd)
                os.execve(BIN, [BIN] + list(args), e)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))

    def pump(self, timeout=0.05):
        """Read whatever the editor sent within timeout seconds."""
        end = time.time() + timeout
        got = False
        while True:
            left = end - time.time()
            if left <= 0:
                break
            r, _, _ = select.select([self.fd], [], [], left)
            if not r:
                break
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                break
            if not data:
                break
            got = True
            self.stream.feed(data)
        return got

    def send(self, data):
        if isinstance(data, str):
            data = keys(data)
        os.write(self.fd, data)
        self.pump(0.05)

    def type(self, text):
        """Type literal text (spaces included)."""
        os.write(self.fd, text.encode("latin-1"))
        self.pump(0.05)

    def display(self):
        return list(self.screen.display)

    def text(self):
        return "\n".join(self.display())

    def row(self, n):
        return self.screen.display[n]

    def cursor(self):
        return (self.screen.cursor.y, self.screen.cursor.x)

    def wait_for(self, text, timeout=5.0):
        end = time.time() + timeout
        while time.time() < end:
            self.pump(0.05)
            if text in self.text():
                return True
        raise AssertionError("%r not on screen:\n%s" % (text, self.text()))

    def wait_exit(self, timeout=5.0):
        end = time.time() + timeout
        while time.time() < end:
            self.pump(0.02)
            pid, st = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(st)
                return self.status
        raise AssertionError("editor did not exit:\n" + self.text())

    def close(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
            except OSError:
                pass
        try:
            os.close(self.fd)
        except OSError:
            pass
