"""Files from the real binary: open, edit and save, find-file, file-name
completion, VIEW mode for files the user may not write, and a save that
runs out of room."""
import os
import shutil
import stat
import subprocess
import tempfile

import pytest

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


# Files that are not plain files, through command files: the editor must
# neither hang nor damage anything.


def run_cmd(editor, tmp_path, lines, timeout=4):
    (tmp_path / "t.cmd").write_text("\n".join(lines) + "\n")
    k = editor("@t.cmd")
    return k.wait_exit(timeout=timeout)


def test_named_pipe_without_a_peer_does_not_hang(editor, tmp_path):
    os.mkfifo(tmp_path / "pipe")
    (tmp_path / "text").write_text("kept\n")
    (tmp_path / "t.cmd").write_text("\n".join([
        '!force find-file "pipe"',
        '!force insert-file "pipe"',
        '!force find-file "text"',
        '!force write-file "pipe"',
        '!force append-file "pipe"',
        'exit-kadre']) + "\n")
    k = editor("@t.cmd")
    k.wait_for("Modified buffers exist")    # insert-file marked "pipe" changed
    k.type("y")
    assert k.wait_exit(timeout=4) == 0
    assert (tmp_path / "text").read_text() == "kept\n"


@pytest.mark.skipif(os.geteuid() != 0 or not shutil.which("setpriv"),
                    reason="needs root to run the editor as another user")
def test_unreadable_file_is_not_taken_for_a_new_one(tmp_path):
    f = tmp_path / "private"
    f.write_text("the only copy\n")
    f.chmod(0)
    os.chown(f, 65534, 65534)
    os.chmod(tmp_path, 0o777)
    saved = kadre_pty.BIN
    kadre_pty.BIN = shutil.which("setpriv")
    try:
        k = Kadre(["--reuid=65534", "--regid=65534", "--clear-groups", BIN, "private"],
                  cwd=str(tmp_path), env={"HOME": str(tmp_path)})
    finally:
        kadre_pty.BIN = saved
    try:
        k.wait_for("[Cannot read file]")
        k.type("x")
        k.send("^X^S")
        k.wait_for("Truncated file..write it out")
        k.type("n")
        k.wait_for("[Aborted]")
    finally:
        k.close()
    os.chmod(f, 0o600)
    assert f.read_text() == "the only copy\n"


# ---- a failed write to a new file leaves nothing

@pytest.fixture
def small_fs(tmp_path):
    if os.geteuid() != 0:
        pytest.skip("mounting a small file system needs root")
    mnt = tmp_path / "small"
    mnt.mkdir()
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(mnt)],
                       capture_output=True)
    if r.returncode != 0:
        pytest.skip("cannot mount a tmpfs here")
    try:
        yield mnt
    finally:
        subprocess.run(["umount", "-l", str(mnt)])


@pytest.mark.parametrize("cmd,prompt", [("^X^W", "Write file"), ("^X^A", "Append file")])
def test_failed_write_to_a_new_file_leaves_nothing(editor, tmp_path, small_fs, cmd, prompt):
    big = tmp_path / "big.txt"
    big.write_text(("x" * 99 + "\n") * 6000)
    k = editor("big.txt")
    k.wait_for("[Read 6000 lines]")
    k.send(cmd)
    k.wait_for(prompt)
    k.type(str(small_fs / "new.txt"))
    k.send("RET")
    k.wait_for("Write I/O error")
    assert os.listdir(small_fs) == []
    # Appending to a file that was there puts it back as it was.
    (small_fs / "old.txt").write_text("kept\n")
    k.send("^X^A")
    k.wait_for("Append file")
    k.type(str(small_fs / "old.txt"))
    k.send("RET")
    k.pump(0.5)
    assert (small_fs / "old.txt").read_text() == "kept\n"
