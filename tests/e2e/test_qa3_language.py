"""Hostile command files: the language must report an error, never read
freed lines or overrun a text, whatever a file does to itself."""
from kadre_pty import Kadre  # noqa: F401  (the editor fixture starts it)


def write(path, lines):
    path.write_text("\n".join(lines) + "\n")


def leave(k):
    """Answer the error pause and leave, discarding the changes."""
    k.send("SPC")
    k.send("^X^C")
    k.pump(0.3)
    if "[y/n]" in k.text():
        k.send("y")
    return k.wait_exit(5)


# A procedure that edits the command file running it, from another buffer,
# and switches away again before the file's execution goes on.
ZAP_ALL = [
    "store-procedure zap",
    "  select-buffer t.cmd",
    "  set $cmode 0",
    "  beginning-of-file",
    "  set-mark",
    "  end-of-file",
    "  kill-region",
    "  select-buffer main",
    "!endm",
    "zap",
    "set %after 1",
    "99 exit-kadre",
]

# The same, cutting only the end of a loop that is still running.
ZAP_LOOP_END = [
    "store-procedure zap",
    "  select-buffer t.cmd",
    "  set $cmode 0",
    "  goto-line 15",
    "  set-mark",
    "  end-of-file",
    "  kill-region",
    "  select-buffer main",
    "!endm",
    "set %n 0",
    "!while &less %n 5",
    "  set %n &add %n 1",
    "  zap",
    "  !break",
    "!endwhile",
    "99 exit-kadre",
]


def test_command_file_edited_by_its_own_procedure(editor, tmp_path):
    for lines in (ZAP_ALL, ZAP_LOOP_END):
        write(tmp_path / "t.cmd", lines)
        k = editor("@t.cmd")
        k.wait_for("%Executing buffer changed in < t.cmd>")
        assert leave(k) == 0


def test_read_hook_does_not_run_inside_a_command_file_read(editor, tmp_path):
    # The command file's buffer is current but shown in no window while it
    # is read: a hook that switched buffers there left the window and the
    # current buffer apart.
    write(tmp_path / "sub.cmd", ["set %sub 1"])
    write(tmp_path / "t.cmd", [
        "store-procedure rh",
        "  select-buffer other",
        "  insert-string hooked",
        "!endm",
        "set $readhook rh",
        "execute-file sub.cmd",
        "set $readhook \"\"",
        "insert-string abc",
        "!if &and &sequal $line abc &sequal $cbufname main",
        "  &add 6 %sub exit-kadre",
        "!endif",
        "9 exit-kadre",
    ])
    k = editor("@t.cmd")
    assert k.wait_exit(5) == 7


def test_exit_hook_after_quick_exit_sees_the_window_buffer(editor, tmp_path):
    # quick-exit makes each modified buffer current to save it; the exit
    # hook (which may cancel the exit) must find the current buffer back on
    # the window it was on.
    (tmp_path / "b2.txt").write_text("x\n")
    write(tmp_path / "t.cmd", [
        "store-procedure eh",
        "  !if &sequal $cbufname main",
        "    7 exit-kadre",
        "  !else",
        "    9 exit-kadre",
        "  !endif",
        "!endm",
        "find-file b2.txt",
        "insert-string changed",
        "select-buffer main",
        "set $exithook eh",
        "quick-exit",
    ])
    k = editor("@t.cmd")
    assert k.wait_exit(5) == 7
    assert (tmp_path / "b2.txt").read_text() == "changedx\n"
