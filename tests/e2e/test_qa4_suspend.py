"""Suspension while the terminal changes size: the windows follow the new
size when the editor is continued."""
import fcntl
import os
import signal
import struct
import termios
import time

from test_spawn import JobShell


def test_resume_after_the_terminal_shrank_lays_the_windows_out_again(tmp_path):
    (tmp_path / "f").write_text("".join("line %d\n" % i for i in range(100)))
    k = JobShell(tmp_path)
    epid = None
    try:
        end = time.time() + 5
        while not (tmp_path / "editor.pid").exists() and time.time() < end:
            k.pump(0.05)
        k.pump(0.5)
        epid = int((tmp_path / "editor.pid").read_text())
        k.send("^X^F")
        k.type("f")
        k.send("RET")
        k.wait_for("line 1")
        k.send("^X2")
        k.pump(0.3)
        k.send("^XD")
        k.wait_for("JOB STOPPED")
        fcntl.ioctl(k.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 10, 40, 0, 0))
        k.screen.resize(10, 40)
        k.type("fg\n")
        k.pump(1.0)
        k.send("^L")
        k.pump(0.5)
        # Rows 0-8 hold the windows (those that still fit), the last mode
        # line just above the message line.
        modes = [r for r in range(9) if "Kadrel" in k.row(r)]
        assert modes and modes[-1] == 8, k.text()
        k.send("^X^C")
        k.wait_exit()
    finally:
        if epid:
            try:
                os.kill(epid, signal.SIGKILL)
            except OSError:
                pass
        k.close()
