"""Files that are not plain files, through command files: the editor must
neither hang nor damage anything."""
import os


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
