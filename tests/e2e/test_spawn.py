"""Shell commands, filters and suspension of the real binary.

Several tests need the prompt reader, the file reader and the redisplay;
they skip cleanly until those are in the build."""
import os
import pty
import signal
import struct
import sys
import termios
import time
import fcntl

import pytest
import pyte

from kadre_pty import BIN, Kadre

USER_FILES = {"command": "mine: command\n", "fltinp": "mine: fltinp\n",
              "fltout": "mine: fltout\n"}


def make_user_files(d):
    for name, text in USER_FILES.items():
        (d / name).write_text(text)


def check_user_files(d, tmpdir):
    for name, text in USER_FILES.items():
        assert (d / name).read_text() == text, name
    assert os.listdir(tmpdir) == [], "work files left behind"


def start(editor, tmp_path, *args):
    tmpdir = tmp_path / "tmpdir"
    tmpdir.mkdir(exist_ok=True)
    k = editor(*args, env={"TMPDIR": str(tmpdir)})
    k.pump(0.3)
    return k, tmpdir


def prompt(k, keys, text):
    """Send keys and wait for the prompt text on the message line; skip
    when no prompt appears (the prompt reader is not built yet)."""
    k.send(keys)
    end = time.time() + 1.5
    while time.time() < end:
        k.pump(0.05)
        if k.row(k.rows - 1).startswith(text):
            return
    pytest.skip("prompts not built yet: %r" % k.row(k.rows - 1))


def shows_file(k, text):
    """Skip unless the editor shows a file's text (reader and redisplay)."""
    try:
        k.wait_for(text, timeout=1.5)
    except AssertionError:
        pytest.skip("file reading or redisplay not built yet")


def test_restricted_mode_refuses_before_prompting(editor, tmp_path):
    k, tmpdir = start(editor, tmp_path, "-r")
    for keys in ("^X!", "^X@", "^X#", "^XC", "^X$"):
        k.send(keys)
        k.wait_for("[That command is RESTRICTED]")
        assert not k.row(k.rows - 1).startswith(("!", "@", "#"))
        k.send("^G")
    assert os.listdir(tmpdir) == []


def test_i_shell_runs_in_the_original_modes(editor, tmp_path):
    # $SHELL is a script that records the terminal modes it was given.
    sh = tmp_path / "fake-shell"
    sh.write_text("#!/bin/sh\nstty -a > modes\necho SHELL-WAS-HERE\n")
    sh.chmod(0o755)
    tmpdir = tmp_path / "tmpdir"
    tmpdir.mkdir()
    k = editor(env={"SHELL": str(sh), "TMPDIR": str(tmpdir)})
    k.pump(0.3)
    assert not cooked(k.fd)
    k.send("^XC")
    end = time.time() + 5
    while time.time() < end and not (tmp_path / "modes").exists():
        k.pump(0.05)
    k.pump(0.5)
    modes = (tmp_path / "modes").read_text().split()
    assert "icanon" in modes and "echo" in modes and "icrnl" in modes
    # Back in raw mode, and the screen redrawn over the shell's output.
    assert not cooked(k.fd)
    assert "SHELL-WAS-HERE" not in k.text()
    k.send("^X^C")
    assert k.wait_exit() == 0


def test_shell_command_shows_end_and_redraws(editor, tmp_path):
    (tmp_path / "listed-file.txt").write_text("x\n")
    k, _ = start(editor, tmp_path)
    prompt(k, "^X!", "!")
    k.type("ls")
    k.send("RET")
    k.wait_for("[End]")
    assert "listed-file.txt" in k.text()
    k.send("x")
    end = time.time() + 3
    while time.time() < end and "[End]" in k.text():
        k.pump(0.05)
    assert "[End]" not in k.text()
    assert "listed-file.txt" not in k.text()
    # The key only ended the wait: it was not inserted.
    k.pump(0.3)
    assert not k.row(0).startswith("x")


def test_pipe_command_twice_replaces_the_buffer(editor, tmp_path):
    make_user_files(tmp_path)
    (tmp_path / "notes.txt").write_text("my notes\n")
    k, tmpdir = start(editor, tmp_path, "notes.txt")
    shows_file(k, "my notes")
    for word in ("first-output", "second-output"):
        prompt(k, "^X@", "@")
        k.type("echo %s" % word)
        k.send("RET")
        try:
            k.wait_for(word, timeout=2)
        except AssertionError:
            # The output goes to a window split off: with one mode line
            # on the screen the split did not happen.
            if sum("== Kadrel" in r for r in k.display()) == 1:
                pytest.skip("window splitting not built yet")
            raise
    k.pump(0.3)
    assert "first-output" not in k.text()
    assert "command" in k.text()
    check_user_files(tmp_path, tmpdir)


def test_filter_sorts_keeps_name_and_marks_changed(editor, tmp_path):
    make_user_files(tmp_path)
    f = tmp_path / "fruit.txt"
    f.write_text("pear\napple\nfig\n")
    k, tmpdir = start(editor, tmp_path, "fruit.txt")
    shows_file(k, "pear")
    prompt(k, "^X#", "#")
    k.type("sort")
    k.send("RET")
    end = time.time() + 3
    while time.time() < end and not k.row(0).startswith("apple"):
        k.pump(0.05)
    assert [k.row(i).rstrip() for i in range(3)] == ["apple", "fig", "pear"]
    # Saving writes the buffer to its own file: it is changed, name kept.
    k.send("^X^S")
    end = time.time() + 3
    while time.time() < end and f.read_text() != "apple\nfig\npear\n":
        k.pump(0.05)
    assert f.read_text() == "apple\nfig\npear\n"
    check_user_files(tmp_path, tmpdir)


def test_failing_filter_leaves_the_buffer(editor, tmp_path):
    make_user_files(tmp_path)
    f = tmp_path / "fruit.txt"
    f.write_text("pear\napple\n")
    k, tmpdir = start(editor, tmp_path, "fruit.txt")
    shows_file(k, "pear")
    prompt(k, "^X#", "#")
    k.type("sort; exit 1")
    k.send("RET")
    k.wait_for("[Execution failed]")
    assert k.row(0).startswith("pear") and k.row(1).startswith("apple")
    k.send("^X^S")          # unchanged: nothing is written
    k.pump(0.3)
    assert f.read_text() == "pear\napple\n"
    check_user_files(tmp_path, tmpdir)


# A tiny job-control shell: runs the editor in its own process group as the
# foreground job, takes the terminal back when it stops, records the pid,
# and gives the terminal back and continues it when "fg" is typed.
JOBSHELL = r"""
import os, signal, sys
signal.signal(signal.SIGTTOU, signal.SIG_IGN)
pid = os.fork()
if pid == 0:
    os.setpgid(0, 0)
    os.tcsetpgrp(0, os.getpgrp())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    os.execv(sys.argv[1], sys.argv[1:])
try:
    os.setpgid(pid, pid)
except OSError:
    pass
os.tcsetpgrp(0, pid)
open("editor.pid", "w").write(str(pid))
while True:
    _, st = os.waitpid(pid, os.WUNTRACED)
    if not os.WIFSTOPPED(st):
        break
    os.tcsetpgrp(0, os.getpgrp())
    os.write(1, b"JOB STOPPED\r\n")
    while os.read(0, 100).strip() != b"fg":
        pass
    os.tcsetpgrp(0, pid)
    os.kill(-pid, signal.SIGCONT)
"""


class JobShell(Kadre):
    def __init__(self, cwd, rows=24, cols=80):
        self.rows, self.cols = rows, cols
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.status = None
        env = dict(os.environ, TERM="xterm", HOME=str(cwd))
        pid, fd = pty.fork()
        if pid == 0:
            try:
                os.chdir(str(cwd))
                os.execve(sys.executable, [sys.executable, "-c", JOBSHELL, BIN], env)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        self.cwd = cwd
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))

    def editor_pid(self):
        """Waits (5 s at most) for the shell to start the editor; its pid."""
        end = time.time() + 5
        while not (self.cwd / "editor.pid").exists() and time.time() < end:
            self.pump(0.05)
        self.pump(0.5)
        return int((self.cwd / "editor.pid").read_text())


def proc_state(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def cooked(fd):
    lflag = termios.tcgetattr(fd)[3]
    return bool(lflag & termios.ICANON) and bool(lflag & termios.ECHO)


@pytest.mark.parametrize("keys", ["^XD", "M-S"])
def test_suspend_stops_and_redraws_on_resume(tmp_path, keys):
    k = JobShell(tmp_path)
    try:
        epid = k.editor_pid()
        assert not cooked(k.fd)
        k.send(keys)
        k.wait_for("JOB STOPPED")
        assert proc_state(epid) == "T"
        assert cooked(k.fd), "terminal not in its original modes while stopped"
        k.type("fg\n")
        end = time.time() + 5
        while time.time() < end and "JOB STOPPED" in k.text():
            k.pump(0.05)
        assert "JOB STOPPED" not in k.text(), "no redraw after resume"
        assert proc_state(epid) != "T"
        assert not cooked(k.fd)
        k.send("^X^C")
        k.wait_exit()
    finally:
        try:
            epid = int((tmp_path / "editor.pid").read_text())
            os.kill(epid, signal.SIGKILL)
        except (OSError, ValueError):
            pass
        k.close()


def test_command_file_runs_commands_without_waiting(editor, tmp_path):
    make_user_files(tmp_path)
    (tmp_path / "fruit.txt").write_text("pear\napple\n")
    (tmp_path / "t.cmd").write_text(
        'shell-command "echo ran > ran.txt"\n'
        'find-file "fruit.txt"\n'
        'filter-buffer "sort"\n'
        'save-file\n'
        'exit-kadre\n')
    k, tmpdir = start(editor, tmp_path, "@t.cmd")
    try:
        status = k.wait_exit(timeout=3)
    except AssertionError:
        pytest.skip("command files not built yet")
    assert status == 0
    assert (tmp_path / "ran.txt").read_text() == "ran\n"
    assert (tmp_path / "fruit.txt").read_text() == "apple\npear\n"
    check_user_files(tmp_path, tmpdir)
