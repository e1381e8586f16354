"""Undo as a user meets it: a run of typing comes back in one step, and
undo after narrowing never changes text outside what it recorded."""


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
