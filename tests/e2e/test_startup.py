"""Start-up, exit status and terminal restoration of the real binary."""
import os
import re
import subprocess

from kadre_pty import BIN, Kadre
from session import SRC, collect, start_on


def test_exit_status_zero(editor):
    k = editor()
    k.pump(0.3)
    k.send("^X^C")
    assert k.wait_exit() == 0


def test_exit_with_argument_three(editor):
    k = editor()
    k.pump(0.3)
    k.send("ESC 3 ^X^C")
    assert k.wait_exit() == 3


def test_universal_argument_exit_status(editor):
    k = editor()
    k.pump(0.3)
    k.send("^U 7 ^X^C")
    assert k.wait_exit() == 7


def test_terminal_modes_restored(tmp_path):
    # A shell in the pty records the modes before and after the editor.
    script = tmp_path / "run.sh"
    script.write_text(
        'stty -g > before\n"%s"\nstty -g > after\n' % os.path.abspath(BIN))
    import pty, select, time
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(str(tmp_path))
        os.execve("/bin/sh", ["/bin/sh", str(script)],
                  dict(os.environ, TERM="xterm", HOME=str(tmp_path)))
    try:
        end = time.time() + 5
        while not (tmp_path / "before").exists() and time.time() < end:
            time.sleep(0.05)
        time.sleep(0.5)
        os.write(fd, b"\x18\x03")
        end = time.time() + 5
        while time.time() < end:
            r, _, _ = select.select([fd], [], [], 0.1)
            if r:
                try:
                    os.read(fd, 65536)
                except OSError:
                    break
            p, st = os.waitpid(pid, os.WNOHANG)
            if p:
                break
        before = (tmp_path / "before").read_text()
        after = (tmp_path / "after").read_text()
        assert before == after
    finally:
        try:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
        except OSError:
            pass
        os.close(fd)


def test_missing_term():
    env = {k: v for k, v in os.environ.items() if k != "TERM"}
    r = subprocess.run([BIN], env=env, stdin=subprocess.DEVNULL,
                       capture_output=True, text=True, timeout=10)
    assert r.returncode == 1
    assert "Environment variable TERM not defined!" in r.stdout


def test_unknown_term():
    env = dict(os.environ, TERM="no-such-terminal-kadre")
    r = subprocess.run([BIN], env=env, stdin=subprocess.DEVNULL,
                       capture_output=True, text=True, timeout=10)
    assert r.returncode == 1
    assert "Unknown terminal type no-such-terminal-kadre!" in r.stdout


def test_help_and_version():
    r = subprocess.run([BIN, "--help"], capture_output=True, text=True, timeout=10)
    assert r.returncode == 0 and "+line" in r.stdout and "@file" in r.stdout
    r = subprocess.run([BIN, "--version"], capture_output=True, text=True, timeout=10)
    assert r.returncode == 0 and r.stdout.startswith("kadre ")


def test_bad_command_lines_do_not_crash(editor):
    long_key = "-k" + "x" * 500
    long_name = "y" * 1000
    for args in (["-i"], [long_key, "f.txt"], [long_name], ["-iname"]):
        k = editor(*args)
        k.pump(0.3)
        k.send("ESC 1 ^X^C")
        assert k.wait_exit() == 1, args


# ---- the help window, the name and version, the start-up file's errors


# The help window's own advice for leaving it works.
def test_help_says_how_to_leave_it(editor, tmp_path):
    help_text = open(os.path.join(SRC, "doc", "kadre.hlp")).read()
    advice = " ".join(help_text.split("\n\n")[1].split())
    assert "^X0 closes it" in advice
    assert "^XO goes back to the window you were in, and ^X1 then keeps only that one" in advice
    for leave in ["^X0", "^XO ^X1"]:
        k = start_on(editor, tmp_path, "my own text\n")
        k.send("M-?")
        k.wait_for("a short guide")
        k.send(leave)
        k.pump(0.3)
        assert "a short guide" not in k.text()
        assert k.row(0).rstrip() == "my own text"
        k.type("X")   # the cursor is back in the file, which is not VIEW
        k.wait_for("Xmy own text")
        assert "VIEW" not in k.text()
        k.send("^X^C")
        k.type("y")


def test_one_name_and_version_everywhere(editor, tmp_path):
    out = subprocess.run([BIN, "--version"], capture_output=True, text=True, timeout=5)
    assert out.returncode == 0
    m = re.fullmatch(r"kadre \(Kadrel\) (\S+)\n", out.stdout)
    assert m, out.stdout
    version = m.group(1)
    got = collect(editor, tmp_path, ["set %v $version", "set %p $progname"], "vp")
    assert got == [version, "Kadrel"]
    k = start_on(editor, tmp_path, "x\n")
    assert " Kadrel %s " % version in k.row(22)
    manual = open(os.path.join(SRC, "doc", "kadre.1")).read()
    assert '"Kadrel %s"' % version in manual.split("\n")[0]
    cmake = open(os.path.join(SRC, "CMakeLists.txt")).read()
    assert re.search(r"project\(kadrel VERSION %s " % re.escape(version), cmake)


# Reading the first file after the start-up file does not hide that file's
# error report.
def test_start_up_error_stays_on_the_message_line(editor, tmp_path):
    (tmp_path / "a.txt").write_text("abc\n")
    (tmp_path / "s.cmd").write_text("set %a 1\nnosuch-command\n")
    k = editor("@s.cmd", "a.txt")
    k.wait_for("Macro Failed in < s.cmd> at line 2")
    k.wait_for("--- Press any key to Continue ---")
    k.send("^F")
    k.wait_for("File: a.txt")
    assert k.row(0).rstrip() == "abc"
