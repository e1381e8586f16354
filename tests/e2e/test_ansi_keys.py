"""Cursor keys in both the keypad (ESC O) and the ANSI (ESC [) forms."""
import pytest


@pytest.mark.parametrize("term", ["xterm", "screen", "vt100", "linux"])
@pytest.mark.parametrize("up,down", [(b"\x1bOA", b"\x1bOB"), (b"\x1b[A", b"\x1b[B")])
def test_arrow_keys_move_point(editor, term, up, down):
    k = editor(term=term)
    k.wait_for("main")
    k.type("one\rtwo\rthree")
    k.pump(0.2)
    k.send(up)
    k.send(up)
    k.pump(0.2)
    assert k.cursor()[0] == 0
    k.send(down)
    k.pump(0.2)
    assert k.cursor()[0] == 1
    # Nothing of the sequences was inserted.
    assert k.row(0).rstrip() == "one"
    assert k.row(1).rstrip() == "two"
    k.send("ESC 1 ^X^C")
    assert k.wait_exit() == 1


def test_control_arrows_move_by_words(editor):
    k = editor()
    k.wait_for("main")
    k.type("alpha beta gamma")
    k.send("^A")
    k.send(b"\x1b[1;5C")
    k.pump(0.2)
    assert k.cursor() == (0, 6)
    k.send(b"\x1b[1;5C")
    k.pump(0.2)
    assert k.cursor() == (0, 11)
    k.send(b"\x1b[1;5D")
    k.pump(0.2)
    assert k.cursor() == (0, 6)
    assert k.row(0).rstrip() == "alpha beta gamma"
    k.send("ESC 1 ^X^C")
    assert k.wait_exit() == 1
