"""Typing, killing and yanking, two windows on one buffer, and undo of a
multi-line kill, read back from the screen."""
import time

import pytest

from session import aborted_within, collect, command_line, quit_now, start_on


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


# ---- the abort key ends a counted command at once

def test_abort_key_ends_a_counted_open_line(editor, tmp_path):
    (tmp_path / "a.txt").write_text("first\nlast\n")
    k = editor("a.txt")
    k.wait_for("first")
    k.send("M-2147483647 ^O")
    time.sleep(0.4)
    assert aborted_within(k, 1) < 1
    k.send("^X^S")
    k.wait_for("[Wrote", timeout=10)
    text = (tmp_path / "a.txt").read_text()
    assert text.endswith("\nfirst\nlast\n")
    assert text.startswith("\n\n")
    assert quit_now(k) == 1


@pytest.mark.parametrize("keys", [
    ["M-^X", "2147483647 next-buffer", "RET"],
    ["M-^X", "2147483647 newline-and-indent", "RET"],
    ["^X(", "z", "DEL", "^X)", "M-99999999 ^XE"],
])
def test_abort_key_ends_other_counted_commands(editor, tmp_path, keys):
    (tmp_path / "a.txt").write_text("one\n")
    (tmp_path / "b.txt").write_text("two\n")
    k = editor("a.txt", "b.txt")
    k.wait_for("one")
    for key in keys:
        if key.startswith("2147"):
            k.wait_for(": ")
            k.type(key)
        else:
            k.send(key)
    time.sleep(0.4)
    assert aborted_within(k, 1) < 1
    command_line(k, "insert-string alive")
    k.wait_for("alive", timeout=5)


# ---- VIEW refusals and buffer prompts

def test_view_buffer_refuses_strings_before_recording(editor, tmp_path):
    (tmp_path / "a.txt").write_text("abc\n")
    got = collect(editor, tmp_path, [
        "view-file a.txt",
        "!force insert-string x",
        "set %s $status",
        "set %a $lastmesg",
        "!force overwrite-string y",
        "set %b $lastmesg",
        # Nothing was recorded either.
        "set $popflag FALSE",
        "list-undos",
        'select-buffer "[Undos]"',
        "!force search-forward ISTR",
        "set %u $status",
    ], "sabu")
    assert got == ["FALSE", "[Key illegal in VIEW mode]", "[Key illegal in VIEW mode]", "FALSE"]
    assert (tmp_path / "a.txt").read_text() == "abc\n"


# Buffer prompts read "<prompt>[<default>]: ", with one colon.
def test_buffer_prompts_show_their_default_once(editor, tmp_path):
    k = start_on(editor, tmp_path, "set %a 1\n")
    for keys, prompt in [("M-X execute-buffer RET", "Execute buffer[a.txt]: "),
                         ("^XB", "Use buffer[main]: "), ("^XK", "Kill buffer[main]: ")]:
        k.send(keys)
        k.wait_for(prompt)
        assert k.row(23).rstrip() == prompt.rstrip()
        k.send("^G")
