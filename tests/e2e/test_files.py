"""Files from the real binary: open, edit and save, find-file, file-name
completion, VIEW mode for files the user may not write, and a save that
runs out of room."""
import os
import stat
import tempfile

import kadre_pty
from kadre_pty import BIN, Kadre


def start_via(program, args, cwd):
    """Start the editor through another program (a shell, setpriv)."""
    saved = kadre_pty.BIN
    kadre_pty.BIN = program
    try:
        return Kadre(args, cwd=cwd, env={"HOME": cwd})
    finally:
        kadre_pty.BIN = saved


def test_open_edit_save_quit(editor, tmp_path):
    (tmp_path / "notes.txt").write_bytes(b"hello\r\nworld")
    (tmp_path / "a.c").write_text("int x;\n")
    k = editor("notes.txt", "a.c")
    k.wait_for("[Read 2 lines]")
    k.type("X")
    k.send("^X^S")
    k.wait_for("[Wrote 2 lines]")
    k.send("^X^C")
    assert k.wait_exit() == 0
    assert (tmp_path / "notes.txt").read_bytes() == b"Xhello\nworld\n"
    assert (tmp_path / "a.c").read_text() == "int x;\n"   # never read, never written
    assert sorted(os.listdir(tmp_path)) == ["a.c", "notes.txt"]


def test_find_file_of_open_file_is_old_buffer(editor, tmp_path):
    (tmp_path / "a.txt").write_text("one\n")
    k = editor("a.txt")
    k.wait_for("[Read 1 line]")
    k.send("^X^F")
    k.wait_for("Find file[a.txt]: ")
    k.send("RET")
    k.wait_for("[Old buffer]")


def test_find_file_completes_in_directory(editor, tmp_path):
    d = tmp_path / "docs"
    d.mkdir()
    (d / "readme.txt").write_text("a\nb\nc\n")
    (d / "notes").write_text("n\n")
    k = editor()
    k.pump(0.3)
    k.send("^X^F")
    k.wait_for("Find file: ")
    k.type("do")
    k.send("TAB")
    k.wait_for("Find file: docs/")   # a directory completes and waits
    k.type("r")
    k.send("TAB")                     # unique: completes and is taken
    k.wait_for("[Read 3 lines]")
    k.send("^X^F")
    k.wait_for("Find file[docs/readme.txt]: ")
    k.send("RET")
    k.wait_for("[Old buffer]")


def test_read_only_file_opens_in_view_mode(tmp_path):
    work = tempfile.mkdtemp(prefix="kadre-ro-")
    try:
        os.chmod(work, 0o755)
        f = os.path.join(work, "ro.txt")
        with open(f, "w") as fh:
            fh.write("locked\n")
        os.chmod(f, 0o444)
        if os.geteuid() == 0:
            k = start_via("/usr/bin/setpriv",
                          ["--reuid=65534", "--regid=65534", "--clear-groups",
                           os.path.abspath(BIN), "ro.txt"], work)
        else:
            k = Kadre(["ro.txt"], cwd=work, env={"HOME": work})
        try:
            k.wait_for("[Read 1 line]")
            k.type("x")
            k.wait_for("[Key illegal in VIEW mode]")
            k.send("^X^C")
            assert k.wait_exit() == 0
        finally:
            k.close()
        with open(f) as fh:
            assert fh.read() == "locked\n"
    finally:
        for name in os.listdir(work):
            os.unlink(os.path.join(work, name))
        os.rmdir(work)


def test_save_out_of_room_keeps_the_file(tmp_path):
    old = b"".join(b"line %05d of the original text\n" % i for i in range(1000))
    f = tmp_path / "big.txt"
    f.write_bytes(old)
    os.chmod(f, 0o640)
    # The file may not grow past 16 blocks of 512 bytes; SIGXFSZ ignored.
    script = "trap '' XFSZ; ulimit -f 16; exec \"%s\" big.txt" % os.path.abspath(BIN)
    k = start_via("/bin/sh", ["-c", script], str(tmp_path))
    try:
        k.wait_for("[Read 1000 lines]")
        k.type("X")
        k.send("^X^S")
        k.wait_for("Write I/O error")
        k.send("^X^C")
        k.wait_for("Modified buffers exist")
        k.type("y")
        assert k.wait_exit() == 0
    finally:
        k.close()
    assert f.read_bytes() == old
    assert stat.S_IMODE(os.stat(f).st_mode) == 0o640
    assert os.listdir(tmp_path) == ["big.txt"]


def test_switch_and_list_buffers(editor, tmp_path):
    (tmp_path / "notes.txt").write_text("notes text\n")
    (tmp_path / "a.c").write_text("int x;\n")
    k = editor("notes.txt", "a.c")
    k.wait_for("notes text")
    k.send("^XB")
    k.wait_for("Use buffer[a.c]: ")
    k.send("RET")
    k.wait_for("int x;")                 # read when first shown
    k.wait_for("[Read 1 line]")
    k.send("^XB")
    k.type("no")
    k.send("TAB")
    k.wait_for("notes text")             # unique name completed and taken
    k.send("^X^B")
    k.wait_for("ACTN   Modes        Size Buffer          File")
    k.wait_for("@    ...........      11 notes.txt       notes.txt")


def test_write_elsewhere_and_enciphered_round_trip(editor, tmp_path):
    (tmp_path / "plain.txt").write_text("Secret plans, tab\there.\n")
    k = editor("plain.txt")
    k.wait_for("[Read 1 line]")
    k.send("^X^W")
    k.wait_for("Write file: ")
    k.type("copy.txt")
    k.send("RET")
    k.wait_for("[Wrote 1 line]")
    k.send("^X^C")
    assert k.wait_exit() == 0
    assert (tmp_path / "copy.txt").read_text() == "Secret plans, tab\there.\n"

    k = editor("-ksesame", "locked.txt")
    k.wait_for("[New file]")
    k.type("Secret plans, tab")
    k.send("^Q TAB")
    k.type("here.")
    k.send("^X^S")
    k.wait_for("[Wrote 1 line]")
    k.send("^X^C")
    assert k.wait_exit() == 0
    disk = (tmp_path / "locked.txt").read_bytes()
    assert b"Secret" not in disk and b"\t" in disk and disk.endswith(b"\n")
    assert len(disk) == len(b"Secret plans, tab\there.\n")

    k = editor("-ksesame", "locked.txt")
    k.wait_for("Secret plans, tab")
    k.send("^X^C")
    assert k.wait_exit() == 0
