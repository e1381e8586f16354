"""Mouse reports that arrive while a command is busy with the text."""
import os
import time


def sgr(button, col, row, release=False):
    return b"\x1b[<%d;%d;%d%s" % (button, col + 1, row + 1, b"m" if release else b"M")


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
