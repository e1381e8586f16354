"""Work is never lost: recovery files after kill -9, hang-up and
termination, recover-file and discard-recovery, a second editor on the same
file, files changed on disk behind the editor's back, hard-linked files and
a save onto a full file system."""
import os
import signal
import subprocess
import termios
import time

import pytest

MAGIC = b"\x7fkadre-recovery 1 "
FOUND = "[Recovery file found: M-X recover-file, or M-X discard-recovery]"


def kill9(k):
    os.kill(k.pid, signal.SIGKILL)
    os.waitpid(k.pid, 0)
    k.status = -9


def recovery(d, name):
    """The recovery file kept beside d/name: (header fields, text)."""
    data = (d / ("." + name + ".kadre-save")).read_bytes()
    assert data.startswith(MAGIC)
    head, _, text = data.partition(b"\n")
    fields = dict(f.split(b"=", 1) for f in head[len(MAGIC):].split(b" "))
    return fields, text


def run_command(k, name):
    k.send("M-X")
    k.wait_for(": ")
    k.type(name + "\r")


def test_kill_after_a_pause_leaves_the_text_and_it_comes_back(editor, tmp_path):
    (tmp_path / "notes.txt").write_text("original\n")
    typed = "".join("word%03d " % i for i in range(38))   # about 300 characters
    k = editor("notes.txt")
    k.wait_for("[Read 1 line]")
    k.type(typed)
    time.sleep(1.5)
    kill9(k)
    fields, text = recovery(tmp_path, "notes.txt")
    assert text == (typed + "original\n").encode()
    assert fields[b"pid"] == str(k.pid).encode()
    assert fields[b"name"] == str(tmp_path / "notes.txt").encode()
    assert fields[b"size"] == b"9"
    assert (tmp_path / "notes.txt").read_text() == "original\n"
    st = os.stat(tmp_path / ".notes.txt.kadre-save")
    assert st.st_mode & 0o777 == 0o600

    k = editor("notes.txt")
    k.wait_for(FOUND)
    assert "word000" not in k.text()
    run_command(k, "recover-file")
    k.wait_for("[Recovered 1 line]")
    assert k.row(0).startswith("word000 word001")
    assert "=*=" in k.text()                        # the buffer is changed
    run_command(k, "discard-recovery")
    k.wait_for("[Recovery file removed]")
    assert not (tmp_path / ".notes.txt.kadre-save").exists()
    k.send("^_")                                    # one undo takes it back
    k.pump(0.3)
    assert k.row(0).rstrip() == "original"
    k.send("^X^C")
    k.pump(0.3)
    if "Modified buffers exist" in k.text():
        k.type("y")
    assert k.wait_exit() == 0
    assert sorted(os.listdir(tmp_path)) == ["notes.txt"]
    assert (tmp_path / "notes.txt").read_text() == "original\n"


def test_recovered_text_saved_removes_the_recovery_file(editor, tmp_path):
    (tmp_path / "a.txt").write_text("one\ntwo\n")
    k = editor("a.txt")
    k.wait_for("[Read 2 lines]")
    k.send("M->")
    k.type("three")
    time.sleep(1.2)
    kill9(k)
    k = editor("a.txt")
    k.wait_for(FOUND)
    run_command(k, "recover-file")
    k.wait_for("[Recovered 3 lines]")
    k.send("^X^S")
    k.wait_for("[Wrote 3 lines]")
    k.send("^X^C")
    assert k.wait_exit() == 0
    assert (tmp_path / "a.txt").read_text() == "one\ntwo\nthree\n"
    assert sorted(os.listdir(tmp_path)) == ["a.txt"]
    k = editor("a.txt")                               # nothing left to offer
    k.wait_for("[Read 3 lines]")


def test_nothing_is_offered_when_the_recovery_text_is_the_files(editor, tmp_path):
    (tmp_path / "a.txt").write_text("same\n")
    k = editor("a.txt")
    k.wait_for("[Read 1 line]")
    k.type("x")
    time.sleep(1.2)
    kill9(k)
    (tmp_path / "a.txt").write_text("xsame\n")       # as if saved after all
    k = editor("a.txt")
    k.wait_for("[Read 1 line]")
    k.pump(0.3)
    assert "Recovery" not in k.text()
    assert not (tmp_path / ".a.txt.kadre-save").exists()


@pytest.mark.parametrize("sig,status", [(signal.SIGHUP, 129), (signal.SIGTERM, 143),
                                        (signal.SIGQUIT, 131)])
def test_hangup_and_termination_write_every_changed_buffer(editor, tmp_path, sig, status):
    (tmp_path / "notes.txt").write_text("original\n")
    state = tmp_path / "state"
    k = editor("notes.txt", env={"XDG_STATE_HOME": str(state)})
    k.wait_for("[Read 1 line]")
    before = termios.tcgetattr(k.fd)
    k.type("abc")
    k.send("^XB")
    k.type("scratch\r")
    k.type("unnamed text")
    k.pump(0.1)
    os.kill(k.pid, sig)                               # at once: no idle write yet
    assert k.wait_exit() == status
    assert (tmp_path / "notes.txt").read_text() == "original\n"
    assert recovery(tmp_path, "notes.txt")[1] == b"abcoriginal\n"
    files = os.listdir(state / "kadre")
    assert files == ["buffer-scratch-%d.kadre-save" % k.pid]
    data = (state / "kadre" / files[0]).read_bytes()
    assert data.startswith(MAGIC) and data.endswith(b"\nunnamed text\n")
    # The terminal got its settings back: echo and line mode again.
    after = termios.tcgetattr(k.fd)
    assert before[3] & termios.ECHO == 0
    assert after[3] & termios.ECHO and after[3] & termios.ICANON

    k = editor("notes.txt", env={"XDG_STATE_HOME": str(state)})
    k.wait_for(FOUND)


def test_closing_the_terminal_keeps_the_text(editor, tmp_path):
    (tmp_path / "notes.txt").write_text("original\n")
    k = editor("notes.txt")
    k.wait_for("[Read 1 line]")
    k.type("typed just before ")
    os.close(k.fd)                                    # the terminal goes away
    end = time.time() + 5
    while time.time() < end:
        pid, st = os.waitpid(k.pid, os.WNOHANG)
        if pid:
            k.status = os.waitstatus_to_exitcode(st)
            break
        time.sleep(0.02)
    assert k.status == 129
    assert recovery(tmp_path, "notes.txt")[1] == b"typed just before original\n"
    assert (tmp_path / "notes.txt").read_text() == "original\n"


def test_termination_during_a_long_replace_stops_it_and_keeps_the_text(editor, tmp_path):
    lines = 1000000                                    # seconds of replacing
    (tmp_path / "big.txt").write_text("ab\n" * lines)
    k = editor("big.txt")
    k.wait_for("[Read %d lines]" % lines, timeout=30)
    k.type("first ")
    k.send("M-R")
    k.wait_for("Replace")
    k.type("a\x1b")
    k.wait_for("with")
    k.type("xyz\x1b")
    time.sleep(1.5)                                    # past the lone ESC's wait
    os.kill(k.pid, signal.SIGTERM)
    assert k.wait_exit(timeout=3) == 143               # long before the replace could end
    text = recovery(tmp_path, "big.txt")[1]
    assert text.startswith(b"first xyzb\nxyzb\n")     # replaced so far ...
    assert text.endswith(b"\nab\nab\n")                # ... and the rest as it was
    assert len(text.split(b"\n")) == lines + 1
    assert (tmp_path / "big.txt").read_text() == "ab\n" * lines


def test_termination_stops_an_endless_command_file(editor, tmp_path):
    (tmp_path / "notes.txt").write_text("original\n")
    (tmp_path / "loop.cmd").write_text("!while TRUE\n    set %x 1\n!endwhile\n")
    k = editor("notes.txt")
    k.wait_for("[Read 1 line]")
    k.type("kept ")
    k.send("M-^S")
    k.wait_for("File to execute")
    k.type("loop.cmd\r")
    time.sleep(0.5)
    os.kill(k.pid, signal.SIGTERM)
    assert k.wait_exit(timeout=3) == 143
    assert recovery(tmp_path, "notes.txt")[1] == b"kept original\n"


def test_crypt_buffer_recovery_file_holds_no_plaintext(editor, tmp_path):
    k = editor("-ksesame", "secret.txt")
    k.wait_for("[New file]")
    k.type("plaintext words that must stay hidden")
    time.sleep(1.5)
    kill9(k)
    fields, text = recovery(tmp_path, "secret.txt")
    assert b"plaintext" not in text and b"hidden" not in text
    assert len(text) == len("plaintext words that must stay hidden") + 1
    assert not (tmp_path / "secret.txt").exists()
    k = editor("-ksesame", "secret.txt")
    k.wait_for(FOUND)
    run_command(k, "recover-file")
    k.wait_for("[Recovered 1 line]")
    assert k.row(0).startswith("plaintext words that must stay hidden")
    k.send("^X^S")
    k.wait_for("[Wrote 1 line]")
    k.send("^X^C")
    assert k.wait_exit() == 0
    assert b"plaintext" not in (tmp_path / "secret.txt").read_bytes()
    assert sorted(os.listdir(tmp_path)) == ["secret.txt"]


def test_second_editor_is_told_the_file_is_being_edited(editor, tmp_path):
    (tmp_path / "f.txt").write_text("shared\n")
    a = editor("f.txt")
    a.wait_for("[Read 1 line]")
    a.type("A was here ")
    time.sleep(1.2)
    b = editor("f.txt")
    b.wait_for("[File is being edited by process %d]" % a.pid)
    b.type("B too ")                                   # it may still edit
    time.sleep(1.2)
    # Each keeps its own recovery file; neither replaced the other's.
    assert recovery(tmp_path, "f.txt")[1] == b"A was here shared\n"
    data = (tmp_path / ".f.txt.kadre-save1").read_bytes()
    assert data.startswith(MAGIC) and data.endswith(b"\nB too shared\n")
    b.send("^X^C")
    b.wait_for("Modified buffers exist")
    b.type("y")
    assert b.wait_exit() == 0
    assert not (tmp_path / ".f.txt.kadre-save1").exists()
    assert (tmp_path / ".f.txt.kadre-save").exists()


def test_a_process_number_taken_over_by_another_program_does_not_count(editor, tmp_path):
    (tmp_path / "f.txt").write_text("text\n")
    a = editor("f.txt")
    a.wait_for("[Read 1 line]")
    a.type("lost? ")
    time.sleep(1.2)
    kill9(a)
    rec = tmp_path / ".f.txt.kadre-save"
    data = rec.read_bytes().replace(b"pid=%d " % a.pid, b"pid=%d " % os.getpid())
    rec.write_bytes(data)                              # the number now names this test
    b = editor("f.txt")
    b.wait_for(FOUND)


def test_save_asks_when_the_file_changed_on_disk(editor, tmp_path):
    d = tmp_path / "d.txt"
    d.write_text("line\n")
    k = editor("d.txt")
    k.wait_for("[Read 1 line]")
    k.type("X")
    with open(d, "a") as fh:
        fh.write("EXTERNAL\n")
    k.send("^X^S")
    k.wait_for("File changed on disk since read; save anyway")
    k.type("n")
    k.wait_for("[Aborted]")
    assert d.read_text() == "line\nEXTERNAL\n"
    assert "=*=" in k.text()
    k.send("^X^S")
    k.wait_for("File changed on disk since read; save anyway")
    k.type("y")
    k.wait_for("[Wrote 1 line]")
    assert d.read_text() == "Xline\n"
    k.type("Y")                                        # saved: no question now
    k.send("^X^S")
    k.wait_for("[Wrote 1 line]")
    assert d.read_text() == "XYline\n"


def test_changed_file_is_reported_once_when_shown_again(editor, tmp_path):
    (tmp_path / "d.txt").write_text("dee\n")
    (tmp_path / "e.txt").write_text("eee\n")
    k = editor("d.txt", "e.txt")
    k.wait_for("[Read 1 line]")
    k.send("^XB")
    k.type("e.txt\r")
    k.wait_for("eee")
    time.sleep(0.05)
    (tmp_path / "d.txt").write_text("changed elsewhere\n")
    k.send("^XB")
    k.type("d.txt\r")
    k.wait_for("[File changed on disk: M-X read-file to reload]")
    k.send("^F")
    k.pump(0.2)
    k.send("^XB")
    k.type("e.txt\r")
    k.send("^XB")
    k.type("d.txt\r")
    k.pump(0.3)
    assert "File changed on disk" not in k.text()      # once only
    k.send("^X^R")
    k.wait_for("Read file")
    k.type("\r")
    k.wait_for("changed elsewhere")


def test_changed_file_is_reported_after_a_shell_command(editor, tmp_path):
    (tmp_path / "d.txt").write_text("dee\n")
    k = editor("d.txt")
    k.wait_for("[Read 1 line]")
    k.send("^X!")
    k.wait_for("!")
    k.type("echo more >> d.txt\r")
    k.wait_for("[End]")
    k.send("RET")
    k.wait_for("[File changed on disk: M-X read-file to reload]")


def test_hard_linked_file_is_saved_in_place(editor, tmp_path):
    a, b = tmp_path / "a.txt", tmp_path / "b.txt"
    a.write_text("old text\n")
    os.chmod(a, 0o640)
    os.link(a, b)
    ino = os.stat(a).st_ino
    k = editor("a.txt")
    k.wait_for("[Read 1 line]")
    k.type("new ")
    k.send("^X^S")
    k.wait_for("[Wrote 1 line]")
    assert a.read_text() == b.read_text() == "new old text\n"
    st = os.stat(a)
    assert st.st_ino == ino and st.st_nlink == 2
    assert st.st_mode & 0o777 == 0o640
    assert sorted(os.listdir(tmp_path)) == ["a.txt", "b.txt"]


@pytest.fixture
def small_fs(tmp_path):
    """A 256 KiB tmpfs at tmp_path/fs (root only)."""
    if os.geteuid() != 0:
        pytest.skip("mounting a file system needs root")
    mnt = tmp_path / "fs"
    mnt.mkdir()
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", str(mnt)],
                       capture_output=True)
    if r.returncode != 0:
        pytest.skip("cannot mount a tmpfs here: %r" % r.stderr)
    yield mnt
    subprocess.run(["umount", "-l", str(mnt)])


def fill(mnt):
    """Takes every free block of the file system."""
    fd = os.open(mnt / "filler", os.O_WRONLY | os.O_CREAT, 0o600)
    try:
        while True:
            os.write(fd, b"\0" * 4096)
    except OSError:
        pass
    finally:
        os.close(fd)


@pytest.mark.parametrize("linked", [False, True])
def test_save_onto_a_full_file_system_keeps_the_old_file(editor, small_fs, linked):
    f = small_fs / "big.txt"
    old = b"".join(b"line %05d of the original text\n" % i for i in range(2000))
    f.write_bytes(old)
    if linked:
        os.link(f, small_fs / "other.txt")
    k = editor("big.txt", cwd=str(small_fs))
    k.wait_for("[Read 2000 lines]")
    fill(small_fs)
    k.type("more text " * 300)
    time.sleep(1.2)                                    # the recovery write fails quietly
    k.send("^X^S")
    k.pump(1.0)
    assert "Wrote" not in k.row(k.rows - 1)
    assert "=*=" in k.text()                           # still changed
    assert f.read_bytes() == old
    names = sorted(os.listdir(small_fs))
    assert names == (["big.txt", "filler", "other.txt"] if linked else ["big.txt", "filler"])
    os.unlink(small_fs / "filler")                     # room again: saving works
    k.send("^X^S")
    k.wait_for("[Wrote 2000 lines]")
    assert f.read_bytes().startswith(b"more text more text")
    if linked:
        assert (small_fs / "other.txt").read_bytes() == f.read_bytes()
