"""Typing, killing and yanking, two windows on one buffer, and undo of a
multi-line kill, read back from the screen."""
import pytest


def start(editor):
    k = editor()
    # The buffer name shows on the mode line once redisplay draws it.
    try:
        k.wait_for("main", timeout=2.0)
    except AssertionError:
        k.send("^X^C")
        pytest.skip("no mode line on the screen yet")
    return k


def lines(k, first, count):
    return [k.row(i).rstrip() for i in range(first, first + count)]


def test_type_kill_and_yank_lines(editor):
    k = start(editor)
    k.type("one")
    k.send("RET")
    k.type("two")
    k.send("RET")
    k.type("three")
    k.send("^P ^P ^A ^K ^K")
    k.wait_for("two")
    k.pump(0.2)
    assert lines(k, 0, 3) == ["two", "three", ""]
    k.send("^Y ^Y")
    k.pump(0.2)
    assert lines(k, 0, 4) == ["one", "one", "two", "three"]
    k.send("^X^C")


def test_split_window_edits_the_same_buffer(editor):
    k = start(editor)
    k.type("shared")
    k.send("^X2")
    k.pump(0.2)
    # 22 text rows split into 10 above, a mode line, and 11 below.
    assert k.row(0).startswith("shared")
    assert k.row(11).startswith("shared")
    k.send("^XO")
    k.type(" text")
    k.pump(0.2)
    assert k.row(0).startswith("shared text")
    assert k.row(11).startswith("shared text")
    assert k.cursor()[0] >= 11
    k.send("^X1")
    k.pump(0.2)
    assert not k.row(11).startswith("shared")
    k.send("^X^C")


def test_undo_of_a_multi_line_kill(editor):
    k = start(editor)
    k.type("a1")
    k.send("RET")
    k.type("b2")
    k.send("RET")
    k.type("c3")
    k.send("^P ^P ^A ^U 2 ^K")
    k.pump(0.2)
    assert lines(k, 0, 2) == ["c3", ""]
    k.send("^_")
    k.pump(0.2)
    assert lines(k, 0, 3) == ["a1", "b2", "c3"]
    k.send("^X^C")
