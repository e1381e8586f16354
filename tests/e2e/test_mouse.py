"""Mouse reports of an xterm-compatible terminal, sent as real SGR reports
through the pseudo-terminal, and the screens they and the commands make."""
import os
import time

import pytest

from session import drain, drain_until_exit

ON = (b"\x1b[?1002h", b"\x1b[?1006h")
OFF = (b"\x1b[?1006l", b"\x1b[?1002l")


def sgr(button, col, row, release=False):
    """A report for the cell (row, col), both counted from 0."""
    return b"\x1b[<%d;%d;%d%s" % (button, col + 1, row + 1, b"m" if release else b"M")




def click(k, col, row, button=0):
    k.send(sgr(button, col, row) + sgr(button, col, row, release=True))


def drag(k, frm, to, button=0):
    """Press at frm, move through the cells between, release at to (row, col)."""
    data = sgr(button, frm[1], frm[0])
    steps = max(abs(to[0] - frm[0]), abs(to[1] - frm[1]))
    for i in range(1, steps + 1):
        r = frm[0] + (to[0] - frm[0]) * i // steps
        c = frm[1] + (to[1] - frm[1]) * i // steps
        data += sgr(32 + button, c, r)
    data += sgr(button, to[1], to[0], release=True)
    k.send(data)


def started(editor):
    k = editor()
    k.pump(0.4)
    return k


def need_display(k):
    """Skip until the redisplay draws mode lines."""
    try:
        k.wait_for("Kadrel", timeout=1.0)
    except AssertionError:
        pytest.skip("redisplay not built yet")


def need(k, *what):
    """Skip when a command the test relies on still refuses."""
    k.pump(0.3)
    row = k.row(k.rows - 1)
    if "[Not available yet]" in row or "[No such function]" in row:
        pytest.skip("needs " + ", ".join(what))


def test_reporting_on_while_running_and_off_at_exit(editor):
    k = editor()
    out = drain(k, 0.6)
    assert all(s in out for s in ON)
    os.write(k.fd, b"\x18\x03")
    rest = drain_until_exit(k)
    assert k.status == 0
    assert all(s in rest for s in OFF)


def test_no_reporting_on_a_plain_terminal(editor):
    k = editor(term="vt100")
    out = drain(k, 0.6)
    assert b"\x1b[?1002h" not in out
    os.write(k.fd, b"\x18\x03")
    assert k.wait_exit() == 0


def test_reports_never_become_text(editor):
    # A report, a broken one and a middle click: nothing reaches the buffer,
    # and the keys typed after them still do.
    k = started(editor)
    k.send(sgr(0, 5, 3) + sgr(0, 5, 3, release=True))
    k.send(b"\x1b[<0;5x" + b"ab")
    k.send(sgr(1, 2, 2) + sgr(1, 2, 2, release=True))
    need_display(k)
    k.wait_for("xab")
    assert "[<" not in k.text()
    assert ";5" not in k.row(0)


def test_click_moves_the_cursor(editor):
    k = started(editor)
    need_display(k)
    k.type("first line")
    k.wait_for("first line")
    click(k, 7, 0)
    k.pump(0.3)
    assert k.cursor() == (0, 7)
    k.type("X")
    k.wait_for("first lXine")
    # Past the end of the line: its end; below the end of the text: nothing.
    click(k, 40, 0)
    k.pump(0.3)
    assert k.cursor() == (0, 11)
    click(k, 4, 5)
    k.pump(0.3)
    assert k.cursor() == (0, 11)


def test_right_drag_copies_and_yank_pastes(editor):
    k = started(editor)
    need_display(k)
    k.type("alpha beta gamma")
    k.wait_for("alpha beta gamma")
    drag(k, (0, 6), (0, 10), button=2)
    need(k, "set-mark", "copy-region")
    # Point is at the release; yanking there doubles the word.
    k.send("^Y")
    need(k, "yank")
    k.wait_for("alpha betabeta gamma")
    # A right click without moving pastes at the click.
    click(k, 5, 0, button=2)
    k.wait_for("alphabeta betabeta gamma")


def test_dragging_a_mode_line_resizes_the_windows(editor):
    k = started(editor)
    need_display(k)
    k.send("^X2")
    need(k, "split-current-window")
    k.pump(0.3)
    rows = [i for i, r in enumerate(k.display()) if "Kadrel" in r]
    assert len(rows) == 2
    upper = rows[0]
    k.send(sgr(0, 30, upper) + sgr(32, 30, upper - 1) + sgr(32, 30, upper - 3)
           + sgr(0, 30, upper - 3, release=True))
    k.pump(0.4)
    rows = [i for i, r in enumerate(k.display()) if "Kadrel" in r]
    assert rows[0] == upper - 3
    k.send(sgr(0, 30, upper - 3) + sgr(0, 30, upper + 2, release=True))
    k.pump(0.4)
    rows = [i for i, r in enumerate(k.display()) if "Kadrel" in r]
    assert rows[0] == upper + 2


def test_screens_made_switched_and_listed(editor):
    k = started(editor)
    # A right press in the top-left corner makes and shows a new screen.
    k.send(sgr(2, 0, 0))
    k.wait_for("[Switched to screen SCREEN0]")
    k.send(sgr(2, 0, 0, release=True))
    k.pump(0.3)
    k.send(sgr(2, 0, 0))
    k.wait_for("[Switched to screen SCREEN1]")
    k.send(sgr(2, 0, 0, release=True))
    k.pump(0.3)
    # By name: cycle to the last screen, then list them all.
    k.send("M-x")
    need(k, "execute-named-command", "command-name prompt")
    k.type("cycle-screens")
    k.send("RET")
    k.wait_for("[Switched to screen MAIN]")
    k.send("M-x")
    k.type("list-screens")
    k.send("RET")
    k.wait_for("Screen         Buffers")
    text = k.text()
    for name in ("MAIN", "SCREEN0", "SCREEN1"):
        assert name + " " * (15 - len(name)) + "main" in text


def test_wheel_scrolls_the_window_under_the_pointer(editor):
    k = started(editor)
    need_display(k)
    k.type("".join("line %d\r" % i for i in range(40)))
    k.wait_for("line 39")
    k.send("M-<")
    need(k, "newline", "beginning-of-file")
    k.wait_for("line 1 ")
    if not k.row(0).startswith("line 0"):
        pytest.skip("needs newline and beginning-of-file")
    k.send(sgr(65, 10, 5))
    k.pump(0.3)
    assert k.row(0).startswith("line 3")
    k.send(sgr(65, 10, 5) + sgr(65, 10, 5))
    k.pump(0.3)
    assert k.row(0).startswith("line 9")
    k.send(sgr(64, 10, 5))
    k.pump(0.3)
    assert k.row(0).startswith("line 6")
    # Over the message line nothing moves.
    k.send(sgr(65, 10, k.rows - 1))
    k.pump(0.3)
    assert k.row(0).startswith("line 6")


def test_reporting_off_while_suspended(editor):
    import signal
    k = started(editor)
    drain(k, 0.2)
    os.write(k.fd, b"\x1bs")            # M-S: suspend
    out = bytearray()
    end = time.time() + 3
    while time.time() < end and not all(s in out for s in OFF):
        out += drain(k, 0.1)
    assert all(s in out for s in OFF)
    try:
        os.kill(k.pid, signal.SIGCONT)
    except OSError:
        pass
    # Back in the editor the reports are asked for again, after the off.
    end = time.time() + 3
    while time.time() < end:
        out += drain(k, 0.1)
        tail = out[out.rfind(OFF[1]):]
        if all(s in tail for s in ON):
            break
    tail = out[out.rfind(OFF[1]):]
    assert all(s in tail for s in ON)


# Mouse reports that arrive while a command is busy with the text.


def esc(k):
    k.send("ESC")
    k.pump(0.7)           # a lone ESC arrives after the sequence time-out


def test_wheel_during_query_replace_leaves_the_match_in_place(editor, tmp_path):
    # The match sits near the top; turning the wheel while the question is
    # asked must not move point, or the answer replaces other text.
    lines = ["alpha", "line two", "third"] + ["row %d" % i for i in range(4, 60)]
    (tmp_path / "f.txt").write_text("\n".join(lines) + "\n")
    k = editor("f.txt")
    k.wait_for("alpha")
    k.send("M-^R")
    k.type("line")
    esc(k)
    k.type("XXXX")
    esc(k)
    k.wait_for("Replace 'line' with 'XXXX'?")
    for _ in range(4):
        k.send(sgr(65, 3, 5))
    k.pump(0.3)
    k.send("y")
    k.wait_for("1 substitutions")
    k.send("^X^S")
    k.pump(0.5)
    deadline = time.time() + 3
    while time.time() < deadline and "XXXX" not in (tmp_path / "f.txt").read_text():
        k.pump(0.1)
    got = (tmp_path / "f.txt").read_text().split("\n")
    assert got[1] == "XXXX two"
    assert got[14] == "row 15"


def test_wheel_at_the_command_prompt_still_scrolls(editor, tmp_path):
    (tmp_path / "g.txt").write_text("".join("row %d\n" % i for i in range(60)))
    k = editor("g.txt")
    k.wait_for("row 0")
    k.send(sgr(65, 3, 5))
    k.pump(0.3)
    assert k.row(0).startswith("row 3")


def test_click_during_query_replace_is_not_an_answer(editor, tmp_path):
    # A report's positions are not answers: column 122 is the byte "y",
    # row 34 the byte "!", on a wide terminal.
    (tmp_path / "q.txt").write_text("foo foo foo\n" + "x\n" * 40)
    k = editor("q.txt", rows=40, cols=130)
    k.wait_for("foo foo")
    k.send("M-^R")
    k.type("foo")
    esc(k)
    k.type("bar")
    esc(k)
    k.wait_for("Replace 'foo' with 'bar'?")
    k.send(sgr(0, 121, 33) + sgr(0, 121, 33, release=True))
    k.pump(0.3)
    k.send("^G")
    k.wait_for("Aborted!")
    assert k.row(0).startswith("foo foo foo")


def test_click_dismissing_the_error_pause_leaves_no_keys_behind(editor, tmp_path):
    # The pause after a failed command file takes one whole key; the rest
    # of a mouse report must not run as keys (^P, then text) afterwards.
    (tmp_path / "t.cmd").write_text("no-such-command\n")
    (tmp_path / "f.txt").write_text("one\ntwo\nthree\n")
    k = editor("@t.cmd", "f.txt")
    k.wait_for("Press any key to Continue")
    k.send(sgr(0, 40, 30) + sgr(0, 40, 30, release=True))
    k.pump(0.5)
    k.wait_for("three")
    # The release after the press is a key of its own for the edit loop.
    text = k.text()
    assert "Kadrel" in text
    assert "*" not in k.row(k.rows - 2)[:4]       # nothing was typed
    assert k.row(0).startswith("one")
