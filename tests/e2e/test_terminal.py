"""The editor and the terminal of today: size changes, bracketed paste, the
alternate screen, the first screen's hint, and stops sent from outside."""
import fcntl
import os
import signal
import struct
import subprocess
import termios
import time

import pytest

from session import drain, drain_until_exit

from kadre_pty import BIN
from test_spawn import JobShell, cooked, proc_state


def resize(k, rows, cols, settle=0.4):
    """Give the pty a new size and tell the editor, as a terminal does."""
    fcntl.ioctl(k.fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
    k.screen.resize(rows, cols)
    k.rows, k.cols = rows, cols
    os.kill(k.pid, signal.SIGWINCH)
    k.pump(settle)


def mode_rows(k):
    return [i for i, r in enumerate(k.display()) if " Kadrel " in r]




def until(k, cond, timeout=5.0):
    end = time.time() + timeout
    while time.time() < end:
        k.pump(0.05)
        if cond():
            return True
    raise AssertionError("condition not met:\n" + k.text())


def esc(k):
    """A lone ESC, which the recogniser delivers after its wait."""
    os.write(k.fd, b"\x1b")
    time.sleep(0.7)
    k.pump(0.05)


def numbered(tmp_path, n=200):
    f = tmp_path / "f.txt"
    f.write_text("".join("line %d\n" % i for i in range(1, n + 1)))
    return f


# ---- size changes

SIZES = [(40, 120), (15, 60), (24, 80)]


def test_one_window_follows_every_size(editor, tmp_path):
    numbered(tmp_path)
    k = editor("f.txt")
    k.wait_for("line 1")
    for rows, cols in SIZES:
        resize(k, rows, cols)
        until(k, lambda: mode_rows(k) == [rows - 2])
        assert k.row(0).startswith("line 1")
        assert k.row(rows - 3).startswith("line %d" % (rows - 2))
        assert len(k.row(rows - 2).rstrip()) == cols, "mode line not as wide as the terminal"
    # Point stays visible and the editor goes on working at the new size.
    k.send("M->")
    k.wait_for("line 200")
    k.send("^X^C")
    assert k.wait_exit() == 0


def test_two_windows_refit(editor, tmp_path):
    numbered(tmp_path)
    k = editor("f.txt")
    k.wait_for("line 1")
    k.send("^X2")
    until(k, lambda: mode_rows(k) == [10, 22])
    resize(k, 40, 120)       # the last window takes the new rows
    until(k, lambda: mode_rows(k) == [10, 38])
    resize(k, 15, 60)        # the lower window is cut back to the bottom
    until(k, lambda: mode_rows(k) == [10, 13])
    resize(k, 10, 60)        # and goes when it no longer fits
    until(k, lambda: mode_rows(k) == [8])
    resize(k, 24, 80)
    until(k, lambda: mode_rows(k) == [22])
    assert k.row(0).startswith("line 1")
    k.send("^X^C")
    assert k.wait_exit() == 0


def test_every_screen_follows_the_size(editor, tmp_path):
    numbered(tmp_path)
    k = editor("f.txt")
    k.wait_for("line 1")
    k.send("M-X")
    k.type("find-screen")
    k.send("RET")
    k.wait_for("Find Screen")
    k.type("two")
    k.send("RET")
    k.wait_for("[Switched to screen two]")
    k.send("^X2")
    until(k, lambda: mode_rows(k) == [10, 22])
    resize(k, 40, 100)
    until(k, lambda: mode_rows(k) == [10, 38])
    k.send("M-X")
    k.type("cycle-screens")
    k.send("RET")
    k.wait_for("[Switched to screen MAIN]")
    until(k, lambda: mode_rows(k) == [38])
    assert k.row(0).startswith("line 1")
    resize(k, 12, 50)
    k.send("M-X")
    k.type("cycle-screens")
    k.send("RET")
    k.wait_for("[Switched to screen two]")
    until(k, lambda: mode_rows(k) == [10])
    k.send("^X^C")
    assert k.wait_exit() == 0


def test_a_waiting_prompt_is_drawn_again_at_the_new_size(editor, tmp_path):
    numbered(tmp_path)
    (tmp_path / "other.txt").write_text("the other file\n")
    k = editor("f.txt")
    k.wait_for("line 1")
    k.send("^X^F")
    k.wait_for("Find file")
    k.type("oth")
    asked = k.row(k.rows - 1).rstrip()
    assert asked.endswith(": oth")
    for rows, cols in SIZES:
        resize(k, rows, cols)
        until(k, lambda: mode_rows(k) == [rows - 2])
        assert k.row(rows - 1).rstrip() == asked
        assert k.cursor() == (rows - 1, len(asked))
    k.type("er.txt")
    k.send("RET")
    k.wait_for("the other file")
    k.send("^X^C")
    assert k.wait_exit() == 0


def test_incremental_search_echo_is_drawn_again_at_the_new_size(editor, tmp_path):
    (tmp_path / "a.txt").write_text("one chât two châts\n")
    k = editor("a.txt", env={"LANG": "C.UTF-8"})
    k.wait_for("one ch")
    k.send("^XS")
    k.wait_for("ISearch")
    os.write(k.fd, "chât".encode())
    until(k, lambda: k.row(k.rows - 1).rstrip().endswith(": chât"))
    asked = k.row(k.rows - 1).rstrip()
    resize(k, 15, 60)
    until(k, lambda: mode_rows(k) == [13])
    assert k.row(14).rstrip() == asked
    k.type("s")                 # goes on after what was typed
    until(k, lambda: k.row(14).rstrip() == asked + "s")
    esc(k)                      # the search ends at the longer match
    until(k, lambda: k.cursor() == (0, len("one chât two châts")))
    k.send("^X^C")
    assert k.wait_exit() == 0


def test_a_question_and_the_more_pause_survive_a_resize(editor, tmp_path):
    (tmp_path / "a.txt").write_text("cat cat\n")
    k = editor("a.txt")
    k.wait_for("cat cat")
    k.send("M-^R")
    k.type("cat")
    esc(k)
    k.type("dog")
    esc(k)
    k.wait_for("Replace 'cat' with 'dog'?")
    question = k.row(k.rows - 1).rstrip()
    resize(k, 30, 90)
    until(k, lambda: mode_rows(k) == [28])
    assert k.row(29).rstrip() == question
    k.send("!")              # replace the rest
    k.wait_for("dog dog")
    # A pop-up list longer than the screen pauses with "--- more ---".
    k.send("M-X")
    k.type("describe-bindings")
    k.send("RET")
    k.wait_for("--- more ---")
    first = k.row(0)
    resize(k, 20, 90)
    assert k.row(19).startswith("--- more ---")
    assert k.row(0) == first, "the page of the list was not drawn again"
    k.send("^G")
    k.pump(0.3)
    k.send("^X^C")
    k.wait_for("Modified buffers")
    k.type("y")
    assert k.wait_exit() == 0


def test_the_size_changed_during_a_shell_command_is_followed(editor, tmp_path):
    numbered(tmp_path)
    k = editor("f.txt")
    k.wait_for("line 1")
    k.send("^X!")
    k.wait_for("!")
    k.type("sleep 0.5; echo done-here")
    k.send("RET")
    k.pump(0.2)
    resize(k, 30, 90, settle=0.1)
    k.wait_for("[End]")
    assert "done-here" in k.text()
    k.send("x")
    until(k, lambda: mode_rows(k) == [28])
    assert "[End]" not in k.text()
    k.send("^X^C")
    assert k.wait_exit() == 0


def test_too_small_waits_for_a_larger_size(editor, tmp_path):
    numbered(tmp_path)
    k = editor("f.txt")
    k.wait_for("line 1")
    resize(k, 3, 30)
    k.wait_for("Terminal too small")
    resize(k, 20, 8)
    k.wait_for("Termina")
    k.type("abc")            # read only once the terminal is large again
    resize(k, 20, 70)
    until(k, lambda: mode_rows(k) == [18])
    k.wait_for("abcline 1")
    k.send("^X^C")
    k.wait_for("Modified buffers")
    k.type("y")
    assert k.wait_exit() == 0


def test_pagelen_and_curwidth_read_the_new_size(editor, tmp_path):
    k = editor()
    k.pump(0.3)
    resize(k, 33, 101)
    k.send("M-^X")
    k.wait_for(":")
    k.type('insert-string &cat $pagelen &cat "x" $curwidth')
    k.send("RET")
    k.wait_for("33x101")


# ---- bracketed paste

START, END = b"\x1b[200~", b"\x1b[201~"


def paste(k, data, chunk=65536):
    """Send a bracketed paste, reading the editor's output meanwhile."""
    blob = START + data + END
    for i in range(0, len(blob), chunk):
        os.write(k.fd, blob[i:i + chunk])
        k.pump(0.0)


def big_text():
    parts = []
    i = 0
    size = 0
    while size < 1024 * 1024:
        line = "%s{ if (x%d) {\tcall(%d);  } /* \x01 \x1b[A word word word word word */ }\n" % (
            "    " * (i % 5), i, i)
        parts.append(line)
        size += len(line)
        i += 1
    return "".join(parts).encode("latin-1")


def test_a_megabyte_paste_goes_in_as_it_is_and_undoes_in_one_step(editor, tmp_path):
    (tmp_path / "t.cmd").write_text(
        "add-global-mode cmode\nadd-global-mode wrap\nset $fillcol 60\n")
    k = editor("@t.cmd", "p.c")
    k.wait_for("CMODE")
    k.type("ab")
    data = big_text()
    paste(k, data)
    k.send("^X^S")
    until(k, lambda: (tmp_path / "p.c").exists() and
          (tmp_path / "p.c").read_bytes() == b"ab" + data, timeout=20)
    k.send("^_")             # the paste goes in one step ...
    k.send("^X^S")
    until(k, lambda: (tmp_path / "p.c").read_bytes() == b"ab\n", timeout=20)
    k.send("^_")             # ... and the typing before it in the next
    k.send("^X^S")
    until(k, lambda: (tmp_path / "p.c").read_bytes() == b"", timeout=20)
    k.send("^X^C")
    assert k.wait_exit() == 0


def test_paste_line_breaks_and_keys_in_it(editor, tmp_path):
    k = editor("q.txt")
    k.pump(0.3)
    paste(k, b"one\r\ntwo\rthree\nfour ^X^C \x18\x03 end")
    k.send("^X^S")
    until(k, lambda: (tmp_path / "q.txt").exists())
    assert (tmp_path / "q.txt").read_bytes() == b"one\ntwo\nthree\nfour ^X^C \x18\x03 end\n"
    k.send("^X^C")
    assert k.wait_exit() == 0


def test_paste_refused_in_view_mode(editor, tmp_path):
    (tmp_path / "v.txt").write_text("keep me\n")
    k = editor("-v", "v.txt")
    k.wait_for("keep me")
    paste(k, b"new text\r")
    k.wait_for("[Key illegal in VIEW mode]")
    assert k.row(0).startswith("keep me")
    assert "new text" not in k.text()
    k.send("^X^C")
    assert k.wait_exit() == 0
    assert (tmp_path / "v.txt").read_text() == "keep me\n"


def test_paste_in_a_prompt_takes_its_first_line(editor, tmp_path):
    (tmp_path / "other.txt").write_text("the other file\n")
    k = editor()
    k.pump(0.3)
    k.send("^X^F")
    k.wait_for("Find file")
    paste(k, b"other.txt\rinsert-string gone\r")
    k.wait_for("Find file: other.txt")
    k.send("RET")
    k.wait_for("the other file")
    assert "gone" not in k.text()
    k.send("^X^C")
    assert k.wait_exit() == 0


def test_paste_in_incremental_search_searches_for_its_first_line(editor, tmp_path):
    (tmp_path / "s.txt").write_text("alpha beta gamma\n")
    k = editor("s.txt")
    k.wait_for("alpha")
    k.send("^XS")
    k.wait_for("ISearch")
    paste(k, b"gam\rjunk")
    k.wait_for("ISearch: <META>: gam")
    esc(k)
    k.type("X")
    k.wait_for("alpha beta gamXma")
    assert "junk" not in k.text()


def test_paste_recorded_in_a_macro_plays_as_the_same_insertion(editor, tmp_path):
    (tmp_path / "t.cmd").write_text("add-global-mode cmode\n")
    k = editor("@t.cmd", "m.c")
    k.wait_for("CMODE")
    k.send("^X(")
    paste(k, b"{\r\tx;\r}\r")
    k.send("^X)")
    k.send("^XE")
    k.send("^X^S")
    until(k, lambda: (tmp_path / "m.c").exists())
    assert (tmp_path / "m.c").read_bytes() == b"{\n\tx;\n}\n{\n\tx;\n}\n"
    k.send("^X^C")
    assert k.wait_exit() == 0


@pytest.mark.parametrize("term,on", [("xterm", True), ("xterm-256color", True),
                                     ("linux", False), ("vt100", False)])
def test_paste_and_mouse_modes_only_on_xterm_like_terminals(editor, term, on):
    k = editor(term=term)
    out = drain(k, 0.6)
    assert (b"\x1b[?2004h" in out) == on
    assert (b"\x1b[?1002h" in out) == on
    os.write(k.fd, b"\x18\x03")
    rest = drain_until_exit(k)
    assert k.status == 0
    assert (b"\x1b[?2004l" in rest) == on


# ---- the screen given back

def smcup(term):
    return subprocess.run(["tput", "-T", term, "smcup"], capture_output=True).stdout


def test_alternate_screen_around_the_session_and_shell_commands(editor, tmp_path):
    ti, te = smcup("xterm"), subprocess.run(
        ["tput", "-T", "xterm", "rmcup"], capture_output=True).stdout
    assert ti and te
    k = editor()
    out = drain(k, 0.6)
    assert ti in out
    os.write(k.fd, b"\x18!")
    drain(k, 0.3)
    os.write(k.fd, b"echo from-the-shell\r")
    out = drain(k, 1.0)
    # Off the alternate screen for the command, its output and "[End]".
    said = out.index(b"from-the-shell\r\n")
    assert te in out and out.index(te) < said < out.index(b"[End]")
    assert ti not in out[out.index(b"[End]"):]
    os.write(k.fd, b"x")
    out = drain(k, 0.6)
    assert ti in out
    os.write(k.fd, b"\x18\x03")
    assert k.wait_exit() == 0
    # The exit leaves the alternate screen, and the paste mode before it.
    k.pump(0.1)


def test_init_and_reset_strings_stay_on_the_alternate_screen(editor):
    # Some terminals clear the screen on parts of "is" (tmux on the column
    # mode reset); sent outside the alternate screen it wipes the shell's.
    cap = lambda c: subprocess.run(["tput", "-T", "xterm", c],
                                   capture_output=True).stdout
    ti, te, init = cap("smcup"), cap("rmcup"), cap("is2")
    assert ti and te and init
    k = editor()
    out = bytearray(drain(k, 0.6))
    os.write(k.fd, b"\x18!")
    out += drain(k, 0.3)
    os.write(k.fd, b"echo from-the-shell\r")
    out += drain(k, 1.0)
    os.write(k.fd, b"x")
    out += drain(k, 0.6)
    os.write(k.fd, b"\x18\x03")
    out += drain_until_exit(k)
    assert k.status == 0
    out = bytes(out)
    marks = sorted([(i, "ti") for i in range(len(out)) if out.startswith(ti, i)]
                   + [(i, "te") for i in range(len(out)) if out.startswith(te, i)]
                   + [(i, "is") for i in range(len(out)) if out.startswith(init, i)])
    seen, alt = [], False
    for _, what in marks:
        if what == "is":
            assert alt, "init/reset string sent on the shell's screen: %r" % marks
        alt = {"ti": True, "te": False}.get(what, alt)
        seen.append(what)
    assert seen.count("is") >= 3          # open, shell command, exit
    assert seen[-1] == "te"
    # The line with "[End]" is ended, so the shell's prompt is not glued to it.
    assert out[out.index(b"[End]") + 5:].lstrip(b"\r").startswith(b"\n")


def test_no_alternate_screen_without_ti(editor):
    k = editor(term="vt100")
    out = drain(k, 0.6)
    assert b"\x1b[?1049h" not in out and b"\x1b[?47h" not in out
    os.write(k.fd, b"\x18\x03")
    assert k.wait_exit() == 0


# ---- first contact

HINT = "M-? help   ^X^S save   ^X^C quit"


def test_first_screen_hint_appears_and_goes(editor):
    k = editor()
    k.wait_for(HINT)
    assert k.row(23).startswith(HINT)
    assert k.cursor() == (0, 0)
    k.type("a")
    until(k, lambda: HINT not in k.text())
    assert k.row(0).startswith("a")


def test_no_hint_when_a_file_was_read(editor, tmp_path):
    (tmp_path / "f.txt").write_text("hello\n")
    k = editor("f.txt")
    k.wait_for("hello")
    k.pump(0.3)
    assert "help" not in k.row(23)
    k.send("^X^C")
    assert k.wait_exit() == 0


def test_hint_shows_the_keys_bound_now(editor, tmp_path):
    (tmp_path / "k.cmd").write_text("unbind-key M-?\nbind-to-key help ^XH\n"
                                    "unbind-key ^X^C\nbind-to-key exit-kadre M-Q\n")
    k = editor("@k.cmd")
    k.wait_for("^XH help   ^X^S save   M-Q quit")
    k.send("M-Q")
    assert k.wait_exit() == 0


def test_last_message_stays_empty_under_the_hint(editor, tmp_path):
    (tmp_path / "k.cmd").write_text(
        "store-procedure show\n"
        '  insert-string &cat "<" &cat $lastmesg ">"\n'
        "!endm\n"
        "bind-to-key execute-procedure ^XQ\n")
    k = editor("@k.cmd")
    k.wait_for(HINT)
    k.send("^XQ")
    k.wait_for("procedure")
    k.type("show")
    k.send("RET")
    k.wait_for("<")
    assert k.row(0).startswith("<") and "help" not in k.row(0)


def test_f1_runs_help(editor):
    k = editor()
    k.pump(0.3)
    k.send(b"\x1bOP")        # F1 on xterm
    k.pump(0.8)
    assert "[Key not bound]" not in k.text()


def test_help_option_lists_the_keys_a_new_user_needs():
    out = subprocess.run([BIN, "--help"], capture_output=True, text=True).stdout
    keys = out[out.index("keys"):]
    for key, what in [("M-? or F1", "help"), ("^X^S", "save"), ("^X^F", "find file"),
                      ("^X^C", "quit"), ("^_", "undo"), ("^G", "abort"), ("^S", "search"),
                      ("^X2", "split window"), ("^XO", "other window"),
                      ("M-X", "command by name")]:
        assert key in keys and what in keys, (key, what)


# ---- stops from outside

def jobshell(tmp_path):
    k = JobShell(tmp_path)
    return k, k.editor_pid()


def test_tstp_from_outside_suspends_and_cont_redraws_at_the_new_size(tmp_path):
    numbered(tmp_path)
    k, epid = jobshell(tmp_path)
    try:
        k.send("^X^F")
        k.type("f.txt")
        k.send("RET")
        k.wait_for("line 1")
        assert not cooked(k.fd)
        os.kill(epid, signal.SIGTSTP)
        k.wait_for("JOB STOPPED")
        assert proc_state(epid) == "T"
        assert cooked(k.fd), "terminal not given back on a stop from outside"
        fcntl.ioctl(k.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 90, 0, 0))
        k.screen.resize(30, 90)
        k.type("fg\n")
        until(k, lambda: "JOB STOPPED" not in k.text() and mode_rows(k) == [28])
        assert not cooked(k.fd)
        assert k.row(0).startswith("line 1")
        k.send("^X^C")
        k.wait_exit()
    finally:
        try:
            os.kill(epid, signal.SIGKILL)
        except OSError:
            pass
        k.close()


def test_tstp_from_outside_during_a_prompt_brings_the_prompt_back(tmp_path):
    numbered(tmp_path)
    k, epid = jobshell(tmp_path)
    try:
        k.send("^X^F")
        k.type("f.txt")
        k.send("RET")
        k.wait_for("line 1")
        k.send("^X^F")
        k.type("abc")
        until(k, lambda: k.row(k.rows - 1).rstrip().endswith(": abc"))
        asked = k.row(k.rows - 1).rstrip()
        os.kill(epid, signal.SIGTSTP)
        k.wait_for("JOB STOPPED")
        k.type("fg\n")
        until(k, lambda: "JOB STOPPED" not in k.text() and mode_rows(k) == [k.rows - 2])
        until(k, lambda: k.row(k.rows - 1).rstrip() == asked)
        assert k.cursor() == (k.rows - 1, len(asked))
        k.type("d")             # the prompt goes on; the text is untouched
        until(k, lambda: k.row(k.rows - 1).rstrip() == asked + "d")
        assert k.row(0).startswith("line 1")
        k.send("^G")
        k.send("^X^C")
        k.wait_exit()
    finally:
        try:
            os.kill(epid, signal.SIGKILL)
        except OSError:
            pass
        k.close()


def test_stop_and_cont_from_outside_set_the_terminal_up_again(tmp_path):
    numbered(tmp_path)
    k, epid = jobshell(tmp_path)
    try:
        k.send("^X^F")
        k.type("f.txt")
        k.send("RET")
        k.wait_for("line 1")
        os.kill(epid, signal.SIGSTOP)
        k.wait_for("JOB STOPPED")
        # The shell took the terminal back in cooked mode and wrote on it.
        k.type("fg\n")
        until(k, lambda: "JOB STOPPED" not in k.text())
        assert not cooked(k.fd)
        assert k.row(0).startswith("line 1")
        k.send("^X^C")
        k.wait_exit()
    finally:
        try:
            os.kill(epid, signal.SIGKILL)
        except OSError:
            pass
        k.close()


# Suspension while the terminal changes size: the windows follow the new
# size when the editor is continued.


def test_resume_after_the_terminal_shrank_lays_the_windows_out_again(tmp_path):
    (tmp_path / "f").write_text("".join("line %d\n" % i for i in range(100)))
    k = JobShell(tmp_path)
    epid = None
    try:
        epid = k.editor_pid()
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
