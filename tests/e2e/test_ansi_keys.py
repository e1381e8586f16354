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


def test_modified_keys_act_or_are_ignored(editor):
    k = editor()
    k.wait_for("main")
    k.type("one\rtwo\rthree")
    k.send("M-<")                    # the meta prefix still works
    k.pump(0.2)
    assert k.cursor() == (0, 0)
    k.send(b"\x1b[1;5F")             # Ctrl-End: past the last line
    k.pump(0.2)
    assert k.cursor() == (3, 0)
    k.send(b"\x1b[1;5H")             # Ctrl-Home
    k.pump(0.2)
    assert k.cursor() == (0, 0)
    k.send(b"\x1b[1;5F")
    # Shift-Left as Left (xterm's own Shift-Up and Shift-Down come from
    # its entry and scroll).
    k.send(b"\x1b[1;2D")
    k.pump(0.2)
    assert k.cursor() == (2, 5)
    k.send(b"\x1b[1;2D")
    k.pump(0.2)
    assert k.cursor() == (2, 4)
    # Keys without a meaning here: Ctrl-PgUp, Shift-F5, Alt-Up.
    for seq in (b"\x1b[5;5~", b"\x1b[15;2~", b"\x1b[1;3A"):
        k.send(seq)
        k.pump(0.2)
        assert k.cursor() == (2, 4)
        assert "[Key not bound]" in k.row(k.rows - 1)
    assert [k.row(i).rstrip() for i in range(3)] == ["one", "two", "three"]
    k.type("!")
    k.pump(0.2)
    assert k.row(2).rstrip() == "thre!e"
    assert k.cursor() == (2, 5)
    k.send("ESC 1 ^X^C")
    assert k.wait_exit() == 1
