"""The screen as a user sees it through a real terminal: typed text, long
lines and sideways scrolling, the mode line, messages, keyboard macros, and
several terminal types and sizes."""
import os
import subprocess
import time

import pytest

from kadre_pty import BIN

MODE_CLEAN = "==== Kadrel 4.00 () == main =="
MODE_CHANGED = "=*== Kadrel 4.00 () == main =="


def modeline(text, cols=80, fill="="):
    return text + fill * (cols - len(text))


def started(editor, **kw):
    k = editor(**kw)
    k.wait_for("Kadrel 4.00")
    return k


def settle(k, text):
    k.wait_for(text)
    k.pump(0.1)


def until(k, check, timeout=5.0):
    """Pump output until check() holds; fail with the screen otherwise."""
    end = time.time() + timeout
    while time.time() < end:
        k.pump(0.05)
        if check():
            return
    raise AssertionError("condition not met:\n" + k.text())


@pytest.mark.parametrize("term", ["xterm", "xterm-256color", "screen", "vt100", "linux"])
def test_typing_shows_text_and_mode_line(editor, term):
    k = started(editor, term=term)
    assert k.row(22) == modeline(MODE_CLEAN)
    k.type("hello world")
    settle(k, "hello world")
    assert k.row(0) == "hello world".ljust(80)
    assert k.row(22) == modeline(MODE_CHANGED)
    assert k.cursor() == (0, 11)
    if term in ("xterm", "xterm-256color", "vt100", "linux"):
        # Their standout is reverse video: the whole mode line and nothing else.
        assert all(k.screen.buffer[22][c].reverse for c in range(80))
        assert not any(k.screen.buffer[0][c].reverse for c in range(80))
        assert not any(k.screen.buffer[23][c].reverse for c in range(80))
    k.send("^X^C")


def test_long_line_scrolls_sideways_both_ways(editor):
    k = started(editor)
    text = "".join(chr(ord("a") + i % 26) for i in range(100))
    k.type(text)
    settle(k, "[<22]")
    # Point at column 100: the window moved 22 columns to keep it visible.
    assert k.row(0) == text[22:].ljust(80)
    assert k.row(22) == modeline("=*== Kadrel 4.00 [<22]() == main ==")
    assert k.cursor() == (0, 78)

    k.send("ESC 1 0 ^B")
    until(k, lambda: k.cursor() == (0, 68))
    assert k.row(0) == text[22:].ljust(80)

    # Back to the start: the window scrolls back and the line ends in "$".
    k.send("ESC 9 0 ^B")
    settle(k, MODE_CHANGED)
    assert k.row(0) == text[:79] + "$"
    assert k.row(22) == modeline(MODE_CHANGED)
    assert k.cursor() == (0, 0)

    # Forward again, one column past the right edge.
    k.send("ESC 7 9 ^F")
    settle(k, "[<1]")
    assert k.row(0) == text[1:80] + "$"
    assert k.cursor() == (0, 78)


def test_message_erased_by_next_key(editor):
    k = started(editor)
    k.send("^G")
    settle(k, "[Aborted]")
    assert k.row(23).rstrip() == "[Aborted]"
    k.type("a")
    until(k, lambda: k.row(0).rstrip() == "a")
    assert k.row(23).strip() == ""
    assert k.cursor() == (0, 1)


def test_keyboard_macro_played_three_times(editor):
    k = started(editor)
    k.send("^X(")
    settle(k, "[Start macro]")
    k.type("ab")
    k.send("^X)")
    settle(k, "[End macro]")
    k.send("^U 3 ^X e")
    settle(k, "abababab")
    assert k.row(0).rstrip() == "abababab"
    assert k.cursor() == (0, 8)
    k.send("^X e")
    settle(k, "ab" * 5)
    assert k.row(0).rstrip() == "ab" * 5
    assert k.row(22) == modeline(MODE_CHANGED)


BARE_TERMINFO = r"""kadre-bare|cursor motion without erase or standout,
	am, cols#80, lines#24,
	bel=^G, clear=\E[H\E[J, cr=\r, cub1=^H, cud1=\n,
	cup=\E[%i%p1%d;%p2%dH, ind=\n,
"""


def test_terminal_without_erase_or_standout(editor, tmp_path):
    src = tmp_path / "bare.ti"
    src.write_text(BARE_TERMINFO)
    db = tmp_path / "terminfo"
    db.mkdir()
    subprocess.run(["tic", "-o", str(db), str(src)], check=True,
                   capture_output=True)
    k = started(editor, term="kadre-bare", env={"TERMINFO": str(db)})
    assert k.row(22) == modeline(MODE_CLEAN)
    k.type("some text")
    settle(k, "some text")
    k.send("^X^Y")      # an unbound key: a long message
    settle(k, "[Key not bound]")
    k.send("^G")        # a shorter one must replace it completely
    k.wait_for("[Aborted]")
    k.pump(0.1)
    assert k.row(23) == "[Aborted]".ljust(80)
    k.type("x")
    until(k, lambda: k.row(0) == "some textx".ljust(80))
    assert k.row(23).strip() == ""
    assert k.row(22) == modeline(MODE_CHANGED)
    assert k.cursor() == (0, 10)


def test_large_terminal_uses_its_real_size(editor):
    k = editor(rows=100, cols=300)
    k.wait_for("Kadrel 4.00")
    k.pump(0.2)
    assert k.row(98) == modeline(MODE_CLEAN, 300)
    text = "x" * 290
    k.type(text)
    settle(k, MODE_CHANGED)
    assert k.row(0) == text.ljust(300)
    assert k.cursor() == (0, 290)
    k.send("^G")
    settle(k, "[Aborted]")
    assert k.row(99).rstrip() == "[Aborted]"


def test_too_small_and_smallest_terminals(editor):
    k = editor(rows=3, cols=40)
    k.wait_exit()
    assert k.status == 1
    assert "Screen size is too small!" in k.text()

    k = editor(rows=4, cols=3)
    until(k, lambda: k.row(2) == "==$")
    k.type("hello")
    until(k, lambda: k.row(2) == "=*$")
    assert k.row(0) == "o  "
    assert k.cursor() == (0, 1)
    k.send("^G")
    k.pump(0.2)
    k.send("ESC 1 ^X^C")
    assert k.wait_exit() == 1
