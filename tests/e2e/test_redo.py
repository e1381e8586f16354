"""Redo as a user meets it: undo and redo move the text and the changed
mark "*" together, a new change leaves nothing to redo, and a played
keyboard macro undoes in one step."""

MODE_ROW = 22
MSG_ROW = 23


def changed(k):
    """The mode line's second column is "*" while the buffer is changed."""
    return k.row(MODE_ROW)[1] == "*"


def settle(k):
    k.pump(0.3)


def test_undo_redo_and_the_changed_mark(editor, tmp_path):
    (tmp_path / "u.txt").write_text("first\n")
    k = editor("u.txt")
    k.wait_for("[Read 1 line]")
    assert not changed(k)
    k.type("hello ")
    k.wait_for("hello first")
    assert changed(k)
    k.send("^_")
    settle(k)
    assert k.row(0).rstrip() == "first"
    assert not changed(k)          # back to the text as read
    k.send("M-^_")
    k.wait_for("hello first")
    assert changed(k)
    assert k.cursor() == (0, 6)    # point as it was before the undo
    k.send("^X^S")
    k.wait_for("[Wrote 1 line]")
    assert not changed(k)
    k.send("^_")
    settle(k)
    assert k.row(0).rstrip() == "first"
    assert changed(k)              # the file now holds the other text
    k.send("M-^_")
    k.wait_for("hello first")
    assert not changed(k)
    k.send("^X^C")                 # nothing to ask about
    assert k.wait_exit() == 0
    assert (tmp_path / "u.txt").read_text() == "hello first\n"


def test_redo_after_a_new_change_has_nothing(editor, tmp_path):
    (tmp_path / "r.txt").write_text("first\n")
    k = editor("r.txt")
    k.wait_for("[Read 1 line]")
    k.type("abc")
    k.wait_for("abcfirst")
    k.send("^_")
    settle(k)
    assert k.row(0).rstrip() == "first"
    k.type("z")
    k.wait_for("zfirst")
    k.send("M-^_")
    k.wait_for("[Nothing to redo]")
    assert k.row(0).rstrip() == "zfirst"


def test_macro_of_five_commands_undone_in_one_step(editor, tmp_path):
    (tmp_path / "m.txt").write_text("first\n")
    k = editor("m.txt")
    k.wait_for("[Read 1 line]")
    # Typing, a line break, typing, start of line, kill: five commands.
    k.send("M-> ^X(")
    k.type("ab")
    k.send("RET")
    k.type("cd")
    k.send("^A ^K ^X)")
    k.wait_for("[End macro]")
    rows = lambda n: [k.row(i).rstrip() for i in range(n)]
    assert rows(3) == ["first", "ab", ""]
    k.send("^XE")
    settle(k)
    assert rows(4) == ["first", "ab", "ab", ""]
    k.send("^_")
    settle(k)
    assert rows(3) == ["first", "ab", ""]
    k.send("M-^_")
    settle(k)
    assert rows(4) == ["first", "ab", "ab", ""]
    # Played three times, still one step; the typing after it is its own.
    k.send("^U 3 ^XE")
    k.type("z")
    k.wait_for("z")
    assert rows(6) == ["first", "ab", "ab", "ab", "ab", "ab"]
    assert k.row(6).rstrip() == "z"
    k.send("^_")
    settle(k)
    assert k.row(6).rstrip() == ""
    k.send("^_")
    settle(k)
    assert rows(5) == ["first", "ab", "ab", "", ""]


def test_paste_is_undone_and_redone_whole(editor, tmp_path):
    import os
    (tmp_path / "p.txt").write_text("first\n")
    k = editor("p.txt")
    k.wait_for("[Read 1 line]")
    os.write(k.fd, b"\x1b[200~one\rtwo\r\tthree \x1b[201~")
    k.wait_for("\tthree first".expandtabs(8))
    assert changed(k)
    k.send("^_")
    settle(k)
    assert k.row(0).rstrip() == "first" and k.row(1).strip() == ""
    assert not changed(k)
    k.send("M-^_")
    k.wait_for("two")
    assert changed(k)
    k.send("^X^S")
    k.wait_for("[Wrote 3 lines]")
    assert (tmp_path / "p.txt").read_bytes() == b"one\ntwo\n\tthree first\n"


# Undo as a user meets it: a run of typing comes back in one step, and
# undo after narrowing never changes text outside what it recorded.


def test_typed_words_undo_in_one_step(editor, tmp_path):
    (tmp_path / "u.txt").write_text("first\n")
    k = editor("u.txt")
    k.wait_for("[Read 1 line]")
    k.type("hello world ")
    k.wait_for("hello world first")
    k.send("^_")
    k.pump(0.3)
    assert k.row(0).rstrip() == "first"
    k.send("^X^C")


def test_undo_after_narrowing_keeps_other_lines(editor, tmp_path):
    (tmp_path / "n.txt").write_text("".join("line %d\n" % i for i in range(1, 13)))
    k = editor("n.txt")
    k.wait_for("[Read 12 lines]")
    k.send("^N ^N ^N ^N")
    k.type("XYZ")
    k.send("^P ^P ESC SPC ^U 8 ^N ^X<")
    k.wait_for("[Buffer is narrowed]")
    k.send("^_ ^X>")
    k.wait_for("[Buffer is widened]")
    k.send("ESC <")
    k.pump(0.2)
    rows = [k.row(i).rstrip() for i in range(12)]
    assert rows[4] == "XYZline 5"
    assert rows[6] == "line 7"
    k.send("^X^C y")
