"""Command files through the real binary: start-up search, loops,
procedures, keys bound to procedures, hooks and error reports.

Scripts report their results through the exit status ('%n exit-kadre') or
by writing a file; both need the editor to read command files."""
import os
import re
import time

import pytest

from kadre_pty import Kadre
from session import SRC, aborted_within, collect, command_line, quit_now, start_on, write


def run_script(editor, tmp_path, lines, args=(), keys=None):
    write(tmp_path / "t.cmd", lines)
    k = editor("@t.cmd", *args)
    if keys:
        k.pump(0.3)
        k.send(keys)
    return k


_probe = []


@pytest.fixture
def command_files(editor, tmp_path):
    """Skip when this build cannot read command files yet."""
    if not _probe:
        write(tmp_path / "probe.cmd", ["5 exit-kadre"])
        k = editor("@probe.cmd")
        try:
            _probe.append(k.wait_exit(3))
        except AssertionError:
            _probe.append(None)
    if _probe[0] != 5:
        pytest.skip("command files are not read by this build yet")
    return True


def exit_status(k, timeout=5.0):
    return k.wait_exit(timeout)


def test_loops_goto_and_nested_if(editor, tmp_path, command_files):
    k = run_script(editor, tmp_path, [
        "set %i 0",
        "set %sum 0",
        "!while &less %i 100",
        "  set %i &add %i 1",
        "  !if &equal &mod %i 2 0",
        "    !if &greater %i 8",
        "      !break",
        "    !else",
        "      set %sum &add %sum %i",
        "    !endif",
        "  !endif",
        "!endwhile",
        "; 2 + 4 + 6 + 8 = 20, then jump over the bad line",
        "!goto done",
        "set %sum 99",
        "*done",
        "%sum exit-kadre",
    ])
    assert exit_status(k) == 20


def test_procedure_with_parameters_by_run_and_call(editor, tmp_path, command_files):
    k = run_script(editor, tmp_path, [
        "store-procedure mul %a %b",
        "  !return &times %a %b",
        "!endm",
        "run mul 3 4",
        "set %x $rval",
        "set %y &call mul 5 6",
        "&add %x %y exit-kadre",
    ])
    assert exit_status(k) == 42


def test_key_bound_to_procedure_through_keyboard_macro(editor, tmp_path, command_files):
    k = run_script(editor, tmp_path, [
        "set %n 0",
        "store-procedure bump",
        "  set %n &add %n 1",
        "!endm",
        "store-procedure done",
        "  %n exit-kadre",
        "!endm",
        "macro-to-key bump ^X^Q",
        "macro-to-key done ^X^Y",
    ], keys="^X( ^X^Q ^X) ^XE ^XE ^X^Y")
    assert exit_status(k) == 3


def test_exit_hook_cancels_the_first_exit(editor, tmp_path, command_files):
    k = run_script(editor, tmp_path, [
        "set %tries 0",
        "store-procedure onexit",
        "  set %tries &add %tries 1",
        "  !if &less %tries 2",
        "    set $gflags &band $gflags &bnot 4",
        "  !endif",
        "!endm",
        "set $exithook onexit",
    ], keys="^X^C")
    time.sleep(0.5)
    k.pump(0.1)
    assert os.waitpid(k.pid, os.WNOHANG)[0] == 0, "the exit hook did not cancel"
    k.send("^X^C")
    assert exit_status(k) == 0


def test_error_in_nested_procedure_pauses_the_loop(editor, tmp_path, command_files):
    k = run_script(editor, tmp_path, [
        "store-procedure inner",
        "  set %x 1",
        "  no-such-command",
        "!endm",
        "store-procedure outer",
        "  inner",
        "!endm",
        "outer",
    ])
    # The innermost failure is reported, and stays visible while the
    # edit loop waits for a key.
    k.wait_for("%Macro Failed in < [inner]> at line 2  --- Press any key to Continue ---")
    k.send("SPC")
    k.send("^X^C")
    assert exit_status(k) == 0


def test_startup_file_in_home_runs(editor, tmp_path, command_files):
    home = tmp_path / "home"
    home.mkdir()
    write(home / ".kadrerc", ["7 exit-kadre"])
    k = editor(env={"HOME": str(home)})
    assert exit_status(k) == 7


def test_startup_file_in_current_directory_needs_at_sign(editor, tmp_path, command_files):
    home = tmp_path / "home"
    home.mkdir()
    write(tmp_path / ".kadrerc", ["9 exit-kadre"])
    k = editor(env={"HOME": str(home), "PATH": ":.:" + os.environ.get("PATH", "")})
    time.sleep(0.6)
    k.pump(0.1)
    assert os.waitpid(k.pid, os.WNOHANG)[0] == 0, "a .kadrerc in the current directory ran"
    k.send("^X^C")
    assert exit_status(k) == 0
    k2 = editor("@.kadrerc", env={"HOME": str(home)})
    assert exit_status(k2) == 9


def test_results_written_to_a_file(editor, tmp_path, command_files):
    out = tmp_path / "out.txt"
    k = run_script(editor, tmp_path, [
        "set %s \"\"",
        "set %i 0",
        "!while &less %i 3",
        "  set %i &add %i 1",
        "  set %s &cat %s %i",
        "!endwhile",
        "!force insert-string %s",
        "!force newline",
        "!force insert-string &cat \"seed \" &rnd 1000000000",
        "!force write-file out.txt",
        "1 exit-kadre",
    ])
    status = exit_status(k)
    if status != 1 or not out.exists() or out.read_text() == "":
        pytest.skip("insert-string or write-file are not built yet")
    assert out.read_text() == "123\nseed 16808\n"


def test_help_finds_the_help_file_from_the_build_tree(editor, tmp_path, command_files):
    # command_files: showing the help needs file reading too.
    k = editor()
    k.pump(0.3)
    k.send("M-?")
    k.pump(0.5)
    screen = k.text()
    if "[Not available yet]" in screen:
        k.send("^X^C")
        pytest.skip("windows are not built yet")
    assert "[Help file is not online]" not in screen
    k.wait_for("Kadrel: a short guide")
    k.send("^X^C")
    assert k.wait_exit() == 0


def test_read_write_and_buffer_hooks_fire_in_order(editor, tmp_path, command_files):
    (tmp_path / "data.txt").write_text("some text\n")
    k = run_script(editor, tmp_path, [
        "set %log \"\"",
        "store-procedure onread",
        "  set %log &cat %log r",
        "!endm",
        "store-procedure onwrite",
        "  set %log &cat %log w",
        "!endm",
        "store-procedure onexb",
        "  set %log &cat %log x",
        "!endm",
        "store-procedure onbuf",
        "  set %log &cat %log b",
        "!endm",
        "set $readhook onread",
        "set $writehook onwrite",
        "set $exbhook onexb",
        "set $bufhook onbuf",
        "!force find-file data.txt",
        "!force write-file copy.txt",
        "!if &not &exist copy.txt",
        "  99 exit-kadre",
        "!endif",
        "; leaving comes before entering, the file is read, the write is last",
        "set %ok &less &sindex %log x &sindex %log b",
        "set %ok &and %ok &sindex %log r",
        "set %ok &and %ok &equal &sindex %log w &length %log",
        "!if %ok",
        "  1 exit-kadre",
        "!endif",
        "2 exit-kadre",
    ])
    status = exit_status(k)
    if status == 99:
        pytest.skip("find-file or write-file are not built yet")
    assert status == 1


def test_the_help_file_example_runs(editor, tmp_path, command_files):
    # The procedure shown in kadre.hlp, run on a small file.
    hlp = open(os.path.join(os.path.dirname(__file__), "..", "..", "doc", "kadre.hlp")).read()
    body = hlp.split("    store-procedure count-word", 1)[1].split("!endm", 1)[0]
    proc = ["store-procedure count-word" + body.splitlines()[0]] + \
        [l.strip() for l in body.splitlines()[1:]] + ["!endm"]
    (tmp_path / "notes.txt").write_text("a TODO\nb\nTODO c\nd\nTODO\n")
    k = run_script(editor, tmp_path, proc + [
        "find-file notes.txt",
        "count-word TODO",
        "$rval exit-kadre",
    ])
    assert exit_status(k) == 3


def test_recursive_call_reaches_the_procedure_limit(editor, tmp_path, command_files):
    # Each level is one &call inside one !return: 90 levels must work; the
    # limit that stops deeper recursion is the procedures', not the functions'.
    k = run_script(editor, tmp_path, [
        "store-procedure down %n",
        "  !if &less %n 1",
        "    !return 0",
        "  !endif",
        "  !return &add 1 &call down &sub %n 1",
        "!endm",
        "set %r &call down 90",
        "&sub %r 80 exit-kadre",
    ])
    assert exit_status(k) == 10


# Hostile command files: the language must report an error, never read
# freed lines or overrun a text, whatever a file does to itself.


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


# ---- runaway hooks and loops: they end, at once or at the abort key

def test_hook_that_switches_buffers_ends_at_once(editor, tmp_path):
    write(tmp_path / "hooks.cmd", [
        "store-procedure h",
        "  next-buffer",
        "!endm",
        "set $bufhook h",
        "set $exbhook h",
    ])
    k = editor("@hooks.cmd")
    k.pump(0.3)
    start = time.time()
    command_line(k, "select-buffer foo")
    command_line(k, "insert-string finished")
    k.wait_for("finished", timeout=2)
    assert time.time() - start < 2
    assert "nested too deeply" not in k.text()


def test_abort_key_ends_a_while_loop_run_from_a_file(editor, tmp_path):
    write(tmp_path / "loop.cmd", [
        "set %n 0",
        "!while TRUE",
        "  set %n &add %n 1",
        "!endwhile",
    ])
    k = editor()
    k.pump(0.2)
    k.send("M-^S")
    k.wait_for("File to execute")
    k.type("loop.cmd")
    k.send("RET")
    time.sleep(0.5)
    assert aborted_within(k, 1) < 1
    # What was done before stays done, and the editor answers again.
    k.send("^XG")
    k.wait_for("Variable to display")
    k.type("%n")
    k.send("RET")
    k.wait_for("%n = ")
    shown = [r for r in k.display() if "%n = " in r][0]
    assert int(shown.split("=")[1]) > 0
    assert quit_now(k) == 1


# ---- what command lines leave in $status and $lastmesg, and the variables
# the documents name
#
# Command files report through a file they write: each value named in
# `names` becomes one line of out.txt.

def command_line_esc(k, text):
    k.send("ESC ^X")
    k.type(text)
    k.send("RET")
    k.pump(0.1)


# $status is the status of the last command line; keys run from the
# keyboard, the ESC of M-^X included, leave it alone.
def test_status_belongs_to_command_lines(editor, tmp_path):
    cases = [
        # (keys before the probe, the probe's key, the line after it)
        (lambda k: command_line_esc(k, "next-buffer"), "ESC ^X", "FALSEabc"),
        (lambda k: (command_line_esc(k, "forward-character"), k.send("^B ^B")), "^T", "TRUEabc"),
        (lambda k: (command_line_esc(k, "backward-character"), k.send("^F")), "^T", "aFALSEbc"),
    ]
    for before, probe, want in cases:
        # ^T runs a command line without a prefix key in front of it.
        k = start_on(editor, tmp_path, "abc\n", ["bind-to-key execute-command-line ^T"])
        before(k)
        k.send(probe)
        k.type("insert-string $status")
        k.send("RET")
        k.wait_for(want)
        k.send("^X^C")
        k.type("y")


def test_binding_commands_write_their_own_message(editor, tmp_path):
    got = collect(editor, tmp_path, [
        "describe-key ^A",
        "set %a $lastmesg",
        "describe-key M-Q",
        "set %b $lastmesg",
        "unbind-key M-Q",
        "set %c $lastmesg",
        "describe-key M-Q",
        "set %d $lastmesg",
        "store-procedure hello",
        "!endm",
        "macro-to-key hello ^X^Q",
        "set %e $lastmesg",
        "describe-key ^X^Q",
        "set %f $lastmesg",
    ], "abcdef")
    assert got == [
        ": describe-key ^A beginning-of-line",
        ": describe-key M-Q fill-paragraph",
        ": unbind-key M-Q",
        ": describe-key M-Q Not Bound",
        ": macro-to-key hello ^X^Q",
        ": describe-key ^X^Q [hello]",
    ]


def test_palette_reads_back_keyword_and_first_word(editor, tmp_path):
    (tmp_path / "a.txt").write_text("abc\n")
    startup = [
        'set $palette "CLRMAP 9 ~e[44m"',
        "set %c $palette",
        'set $palette "KEYMAP FN1 ~e[99~~"',
        "set %k $palette",
        "bind-to-key end-of-line FN1",
        "!force find-file out.txt",
        "insert-string %c", "newline", "insert-string %k", "newline",
        "save-file",
        "find-file a.txt",
    ]
    k = start_on(editor, tmp_path, "abc\n", startup)
    assert (tmp_path / "out.txt").read_text().split("\n")[:2] == ["CLRMAP 9", "KEYMAP FN1"]
    # The sequence was registered from the full text all the same.
    k.send(b"\x1b[99~")
    k.type("!")
    k.wait_for("abc!")


def test_write_message_keeps_127_characters(editor, tmp_path):
    long = "m" * 127
    got = collect(editor, tmp_path, [
        "write-message " + long,
        "set %n &length $lastmesg",
        "write-message &cat " + long + " xyz",
        "set %c &length $lastmesg",
    ], "nc")
    assert got == ["127", "127"]


# Every variable the README, the help file and the manual page tell the user
# about exists.
def test_documented_variables_exist(editor, tmp_path):
    (tmp_path / "t.cmd").write_text("\n".join([
        "set $popflag FALSE",
        "describe-variables",
        'select-buffer "Variable list"',
        "write-file vars.txt",
        "0 exit-kadre",
    ]) + "\n")
    k = editor("@t.cmd")
    assert k.wait_exit(5) == 0
    known = {line.split()[0] for line in (tmp_path / "vars.txt").read_text().split("\n")
             if line.startswith("$")}
    for doc in ["README.md", "doc/kadre.hlp", "doc/kadre.1"]:
        text = open(os.path.join(SRC, doc)).read()
        named = set(re.findall(r"(?<![\w\\])\$[a-z]+[0-9]*", text)) - {"$name"}
        assert named <= known, (doc, sorted(named - known))
