"""A hostile or clumsy user: restricted mode stays confined, runaway hooks,
loops and counts end, the abort key is honoured at once, and a failed
write to a new file leaves nothing behind."""
import os
import subprocess
import time

import pytest

from kadre_pty import Kadre  # noqa: F401  (the editor fixture starts it)

RESTRICTED = "[That command is RESTRICTED]"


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


# ---- restricted mode

def test_restricted_cfname_cannot_redirect_a_save(editor, tmp_path):
    (tmp_path / "a.txt").write_text("hello\n")
    other = tmp_path / "other.txt"
    other.write_text("precious\n")
    k = editor("-r", "a.txt")
    k.wait_for("hello")
    command_line(k, 'set $cfname "%s"' % other)
    k.wait_for(RESTRICTED)
    k.type("x")
    k.send("^X^S")
    k.wait_for("[Wrote 1 line]")
    assert other.read_text() == "precious\n"
    assert (tmp_path / "a.txt").read_text() == "xhello\n"
    # change-file-name is refused as it always was.
    k.send("^XN")
    k.wait_for(RESTRICTED)


def test_restricted_execute_file_only_at_start_up(editor, tmp_path):
    secret = tmp_path / "secret.cmd"
    write(secret, ["insert-string leaked"])
    write(tmp_path / "start.cmd", ["execute-file %s" % secret])
    k = editor("-r", "@start.cmd")
    # The start-up file and the files it executes run as before.
    k.wait_for("leaked")
    # Afterwards it is refused before it asks for a name, from a key
    # and from a command line.
    k.send("M-^S")
    k.wait_for(RESTRICTED)
    k.send("^G")
    command_line(k, "execute-file %s" % secret)
    k.wait_for(RESTRICTED)
    assert k.text().count("leaked") == 1
    assert quit_now(k) == 1


def test_restricted_help_stays_read_only(editor, tmp_path):
    hlp = tmp_path / "kadre.hlp"
    hlp.write_text("the help text\n")
    k = editor("-r")
    k.send("M-?")
    k.wait_for("the help text")
    k.send("^X^M")
    k.wait_for("Mode to delete")
    k.type("view")
    k.send("RET")
    k.wait_for(RESTRICTED)
    command_line(k, "set $cmode 0")
    k.wait_for(RESTRICTED)
    k.type("x")
    k.wait_for("[Key illegal in VIEW mode]")
    k.send("^X^S")
    k.pump(0.3)
    assert hlp.read_text() == "the help text\n"


def test_restricted_view_files_and_other_buffers_are_not_saved(editor, tmp_path):
    (tmp_path / "v.txt").write_text("viewed\n")
    k = editor("-r", "-v", "v.txt")
    k.wait_for("viewed")
    k.send("^X^M")
    k.wait_for("Mode to delete")
    k.type("view")
    k.send("RET")
    k.wait_for(RESTRICTED)
    # A buffer of its own: nothing on the command line named its file.
    k.send("^XB")
    k.wait_for("Use buffer")
    k.type("scratch")
    k.send("RET")
    k.type("abc")
    k.send("^X^S")
    k.wait_for(RESTRICTED)
    assert sorted(os.listdir(tmp_path)) == ["v.txt"]
    assert (tmp_path / "v.txt").read_text() == "viewed\n"


# ---- runaway hooks

def test_hook_that_switches_buffers_ends_at_once(editor, tmp_path):
    write(tmp_path / "hooks.cmd", [
        "store-procedure h",
        "  next-buffer",
        "!endm",
        "set $bufhook h",
        "set $exbhook h",
    ])
    k = editor("@hooks.cmd")
    k.pump(0.3)
    start = time.time()
    command_line(k, "select-buffer foo")
    command_line(k, "insert-string finished")
    k.wait_for("finished", timeout=2)
    assert time.time() - start < 2
    assert "nested too deeply" not in k.text()


# ---- the abort key

def aborted_within(k, seconds):
    start = time.time()
    k.send("^G")
    k.wait_for("[Aborted]", timeout=seconds)
    return time.time() - start


def test_abort_key_ends_a_while_loop_run_from_a_file(editor, tmp_path):
    write(tmp_path / "loop.cmd", [
        "set %n 0",
        "!while TRUE",
        "  set %n &add %n 1",
        "!endwhile",
    ])
    k = editor()
    k.pump(0.2)
    k.send("M-^S")
    k.wait_for("File to execute")
    k.type("loop.cmd")
    k.send("RET")
    time.sleep(0.5)
    assert aborted_within(k, 1) < 1
    # What was done before stays done, and the editor answers again.
    k.send("^XG")
    k.wait_for("Variable to display")
    k.type("%n")
    k.send("RET")
    k.wait_for("%n = ")
    shown = [r for r in k.display() if "%n = " in r][0]
    assert int(shown.split("=")[1]) > 0
    assert quit_now(k) == 1


def test_abort_key_ends_a_counted_open_line(editor, tmp_path):
    (tmp_path / "a.txt").write_text("first\nlast\n")
    k = editor("a.txt")
    k.wait_for("first")
    k.send("M-2147483647 ^O")
    time.sleep(0.4)
    assert aborted_within(k, 1) < 1
    k.send("^X^S")
    k.wait_for("[Wrote", timeout=10)
    text = (tmp_path / "a.txt").read_text()
    assert text.endswith("\nfirst\nlast\n")
    assert text.startswith("\n\n")
    assert quit_now(k) == 1


@pytest.mark.parametrize("keys", [
    ["M-^X", "2147483647 next-buffer", "RET"],
    ["M-^X", "2147483647 newline-and-indent", "RET"],
    ["^X(", "z", "DEL", "^X)", "M-99999999 ^XE"],
])
def test_abort_key_ends_other_counted_commands(editor, tmp_path, keys):
    (tmp_path / "a.txt").write_text("one\n")
    (tmp_path / "b.txt").write_text("two\n")
    k = editor("a.txt", "b.txt")
    k.wait_for("one")
    for key in keys:
        if key.startswith("2147"):
            k.wait_for(": ")
            k.type(key)
        else:
            k.send(key)
    time.sleep(0.4)
    assert aborted_within(k, 1) < 1
    command_line(k, "insert-string alive")
    k.wait_for("alive", timeout=5)


# ---- a failed write to a new file

@pytest.fixture
def small_fs(tmp_path):
    if os.geteuid() != 0:
        pytest.skip("mounting a small file system needs root")
    mnt = tmp_path / "small"
    mnt.mkdir()
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(mnt)],
                       capture_output=True)
    if r.returncode != 0:
        pytest.skip("cannot mount a tmpfs here")
    try:
        yield mnt
    finally:
        subprocess.run(["umount", "-l", str(mnt)])


@pytest.mark.parametrize("cmd,prompt", [("^X^W", "Write file"), ("^X^A", "Append file")])
def test_failed_write_to_a_new_file_leaves_nothing(editor, tmp_path, small_fs, cmd, prompt):
    big = tmp_path / "big.txt"
    big.write_text(("x" * 99 + "\n") * 6000)
    k = editor("big.txt")
    k.wait_for("[Read 6000 lines]")
    k.send(cmd)
    k.wait_for(prompt)
    k.type(str(small_fs / "new.txt"))
    k.send("RET")
    k.wait_for("Write I/O error")
    assert os.listdir(small_fs) == []
    # Appending to a file that was there puts it back as it was.
    (small_fs / "old.txt").write_text("kept\n")
    k.send("^X^A")
    k.wait_for("Append file")
    k.type(str(small_fs / "old.txt"))
    k.send("RET")
    k.pump(0.5)
    assert (small_fs / "old.txt").read_text() == "kept\n"
