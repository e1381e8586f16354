"""Steps the end-to-end tests share: writing a command file, typing a
command line, leaving at once, timing the abort key, and command files
that report variables.

Command files report through a file they write: each value named in
`names` becomes one line of out.txt."""
import os
import select
import time

SRC = os.path.join(os.path.dirname(__file__), "..", "..")


def write(path, lines):
    path.write_text("\n".join(lines) + "\n")


def command_line(k, text):
    k.send("M-^X")
    k.wait_for(": ")
    k.type(text)
    k.send("RET")


def quit_now(k):
    k.send("^G")
    command_line(k, "1 exit-kadre")
    return k.wait_exit(5)


def aborted_within(k, seconds):
    start = time.time()
    k.send("^G")
    k.wait_for("[Aborted]", timeout=seconds)
    return time.time() - start


def start_on(editor, tmp_path, text, startup=()):
    (tmp_path / "a.txt").write_text(text)
    (tmp_path / "s.cmd").write_text("\n".join(startup) + "\n")
    k = editor("@s.cmd", "a.txt")
    k.wait_for("File: a.txt")
    return k


def collect(editor, tmp_path, lines, names, args=()):
    """Runs lines as the start-up file, then writes the variables in names
    to out.txt, one a line, and exits. Returns their values."""
    tail = ["!force find-file out.txt"]
    for n in names:
        tail += ["insert-string %" + n, "newline"]
    tail += ["save-file", "0 exit-kadre"]
    (tmp_path / "t.cmd").write_text("\n".join(list(lines) + tail) + "\n")
    k = editor("@t.cmd", *args)
    assert k.wait_exit(5) == 0, k.text()
    return (tmp_path / "out.txt").read_text().split("\n")[:len(names)]


def message(k):
    return k.row(k.rows - 1)


def wait_message(k, text, timeout=3.0):
    end = time.time() + timeout
    while time.time() < end:
        k.pump(0.05)
        if text in message(k):
            return True
    raise AssertionError("%r not on the message line: %r" % (text, message(k)))


def drain(k, timeout=0.5):
    """Raw output of the editor for timeout seconds (also fed to the screen)."""
    out = bytearray()
    end = time.time() + timeout
    while time.time() < end:
        r, _, _ = select.select([k.fd], [], [], max(0.0, end - time.time()))
        if not r:
            break
        try:
            data = os.read(k.fd, 65536)
        except OSError:
            break
        if not data:
            break
        out += data
        k.stream.feed(data)
    return bytes(out)


def drain_until_exit(k, limit=5.0):
    """Raw output until the editor exits (k.status set) or limit seconds
    pass, with what it writes just after."""
    out = bytearray()
    end = time.time() + limit
    while k.status is None and time.time() < end:
        out += drain(k, 0.1)
        pid, st = os.waitpid(k.pid, os.WNOHANG)
        if pid:
            k.status = os.waitstatus_to_exitcode(st)
    out += drain(k, 0.2)
    return bytes(out)
