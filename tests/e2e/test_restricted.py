"""Restricted mode (-r) from the real binary: what it refuses, and that
nothing it refuses can write a file another way."""
import os

from session import command_line, quit_now, write


# ---- refusals that keep the user confined

RESTRICTED = "[That command is RESTRICTED]"


def test_restricted_cfname_cannot_redirect_a_save(editor, tmp_path):
    (tmp_path / "a.txt").write_text("hello\n")
    other = tmp_path / "other.txt"
    other.write_text("precious\n")
    k = editor("-r", "a.txt")
    k.wait_for("hello")
    command_line(k, 'set $cfname "%s"' % other)
    k.wait_for(RESTRICTED)
    k.type("x")
    k.send("^X^S")
    k.wait_for("[Wrote 1 line]")
    assert other.read_text() == "precious\n"
    assert (tmp_path / "a.txt").read_text() == "xhello\n"
    # change-file-name is refused as it always was.
    k.send("^XN")
    k.wait_for(RESTRICTED)


def test_restricted_execute_file_only_at_start_up(editor, tmp_path):
    secret = tmp_path / "secret.cmd"
    write(secret, ["insert-string leaked"])
    write(tmp_path / "start.cmd", ["execute-file %s" % secret])
    k = editor("-r", "@start.cmd")
    # The start-up file and the files it executes run as before.
    k.wait_for("leaked")
    # Afterwards it is refused before it asks for a name, from a key
    # and from a command line.
    k.send("M-^S")
    k.wait_for(RESTRICTED)
    k.send("^G")
    command_line(k, "execute-file %s" % secret)
    k.wait_for(RESTRICTED)
    assert k.text().count("leaked") == 1
    assert quit_now(k) == 1


def test_restricted_help_stays_read_only(editor, tmp_path):
    hlp = tmp_path / "kadre.hlp"
    hlp.write_text("the help text\n")
    k = editor("-r")
    k.send("M-?")
    k.wait_for("the help text")
    k.send("^X^M")
    k.wait_for("Mode to delete")
    k.type("view")
    k.send("RET")
    k.wait_for(RESTRICTED)
    command_line(k, "set $cmode 0")
    k.wait_for(RESTRICTED)
    k.type("x")
    k.wait_for("[Key illegal in VIEW mode]")
    k.send("^X^S")
    k.pump(0.3)
    assert hlp.read_text() == "the help text\n"


def test_restricted_view_files_and_other_buffers_are_not_saved(editor, tmp_path):
    (tmp_path / "v.txt").write_text("viewed\n")
    k = editor("-r", "-v", "v.txt")
    k.wait_for("viewed")
    k.send("^X^M")
    k.wait_for("Mode to delete")
    k.type("view")
    k.send("RET")
    k.wait_for(RESTRICTED)
    # A buffer of its own: nothing on the command line named its file.
    k.send("^XB")
    k.wait_for("Use buffer")
    k.type("scratch")
    k.send("RET")
    k.type("abc")
    k.send("^X^S")
    k.wait_for(RESTRICTED)
    assert sorted(os.listdir(tmp_path)) == ["v.txt"]
    assert (tmp_path / "v.txt").read_text() == "viewed\n"
