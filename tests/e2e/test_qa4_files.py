"""Files that are not plain files, through command files: the editor must
neither hang nor damage anything."""
import os
import shutil

import pytest

import kadre_pty
from kadre_pty import BIN, Kadre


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
