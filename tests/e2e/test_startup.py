"""Start-up, exit status and terminal restoration of the real binary."""
import os
import subprocess

from kadre_pty import BIN, Kadre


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
