"""Everyday use of the real binary: what command lines leave in $status and
$lastmesg, refusals in VIEW buffers, the help window and the version.

Command files report through a file they write: each value named in
`names` becomes one line of out.txt."""
import os
import re
import subprocess

from kadre_pty import BIN

SRC = os.path.join(os.path.dirname(__file__), "..", "..")


def collect(editor, tmp_path, lines, names, args=()):
    """Runs lines as the start-up file, then writes the variables in names
    to out.txt, one a line, and exits. Returns their values."""
    tail = ["!force find-file out.txt"]
    for n in names:
        tail += ["insert-string %" + n, "newline"]
    tail += ["save-file", "0 exit-kadre"]
    (tmp_path / "t.cmd").write_text("\n".join(list(lines) + tail) + "\n")
    k = editor("@t.cmd", *args)
    assert k.wait_exit(5) == 0, k.text()
    return (tmp_path / "out.txt").read_text().split("\n")[:len(names)]


def start_on(editor, tmp_path, text, startup=()):
    (tmp_path / "a.txt").write_text(text)
    (tmp_path / "s.cmd").write_text("\n".join(startup) + "\n")
    k = editor("@s.cmd", "a.txt")
    k.wait_for("File: a.txt")
    return k


def command_line(k, text):
    k.send("ESC ^X")
    k.type(text)
    k.send("RET")
    k.pump(0.1)


# $status is the status of the last command line; keys run from the
# keyboard, the ESC of M-^X included, leave it alone.
def test_status_belongs_to_command_lines(editor, tmp_path):
    cases = [
        # (keys before the probe, the probe's key, the line after it)
        (lambda k: command_line(k, "next-buffer"), "ESC ^X", "FALSEabc"),
        (lambda k: (command_line(k, "forward-character"), k.send("^B ^B")), "^T", "TRUEabc"),
        (lambda k: (command_line(k, "backward-character"), k.send("^F")), "^T", "aFALSEbc"),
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


def test_view_buffer_refuses_strings_before_recording(editor, tmp_path):
    (tmp_path / "a.txt").write_text("abc\n")
    got = collect(editor, tmp_path, [
        "view-file a.txt",
        "!force insert-string x",
        "set %s $status",
        "set %a $lastmesg",
        "!force overwrite-string y",
        "set %b $lastmesg",
        # Nothing was recorded either.
        "set $popflag FALSE",
        "list-undos",
        'select-buffer "[Undos]"',
        "!force search-forward ISTR",
        "set %u $status",
    ], "sabu")
    assert got == ["FALSE", "[Key illegal in VIEW mode]", "[Key illegal in VIEW mode]", "FALSE"]
    assert (tmp_path / "a.txt").read_text() == "abc\n"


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


# The help window's own advice for leaving it works.
def test_help_says_how_to_leave_it(editor, tmp_path):
    help_text = open(os.path.join(SRC, "doc", "kadre.hlp")).read()
    advice = " ".join(help_text.split("\n\n")[1].split())
    assert "^X0 closes it" in advice
    assert "^XO goes back to the window you were in, and ^X1 then keeps only that one" in advice
    for leave in ["^X0", "^XO ^X1"]:
        k = start_on(editor, tmp_path, "my own text\n")
        k.send("M-?")
        k.wait_for("a short guide")
        k.send(leave)
        k.pump(0.3)
        assert "a short guide" not in k.text()
        assert k.row(0).rstrip() == "my own text"
        k.type("X")   # the cursor is back in the file, which is not VIEW
        k.wait_for("Xmy own text")
        assert "VIEW" not in k.text()
        k.send("^X^C")
        k.type("y")


def test_one_name_and_version_everywhere(editor, tmp_path):
    out = subprocess.run([BIN, "--version"], capture_output=True, text=True, timeout=5)
    assert out.returncode == 0
    m = re.fullmatch(r"kadre \(Kadrel\) (\S+)\n", out.stdout)
    assert m, out.stdout
    version = m.group(1)
    got = collect(editor, tmp_path, ["set %v $version", "set %p $progname"], "vp")
    assert got == [version, "Kadrel"]
    k = start_on(editor, tmp_path, "x\n")
    assert " Kadrel %s " % version in k.row(22)
    manual = open(os.path.join(SRC, "doc", "kadre.1")).read()
    assert '"Kadrel %s"' % version in manual.split("\n")[0]
    cmake = open(os.path.join(SRC, "CMakeLists.txt")).read()
    assert re.search(r"project\(kadrel VERSION %s " % re.escape(version), cmake)


# Reading the first file after the start-up file does not hide that file's
# error report.
def test_start_up_error_stays_on_the_message_line(editor, tmp_path):
    (tmp_path / "a.txt").write_text("abc\n")
    (tmp_path / "s.cmd").write_text("set %a 1\nnosuch-command\n")
    k = editor("@s.cmd", "a.txt")
    k.wait_for("Macro Failed in < s.cmd> at line 2")
    k.wait_for("--- Press any key to Continue ---")
    k.send("^F")
    k.wait_for("File: a.txt")
    assert k.row(0).rstrip() == "abc"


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


# Buffer prompts read "<prompt>[<default>]: ", with one colon.
def test_buffer_prompts_show_their_default_once(editor, tmp_path):
    k = start_on(editor, tmp_path, "set %a 1\n")
    for keys, prompt in [("M-X execute-buffer RET", "Execute buffer[a.txt]: "),
                         ("^XB", "Use buffer[main]: "), ("^XK", "Kill buffer[main]: ")]:
        k.send(keys)
        k.wait_for(prompt)
        assert k.row(23).rstrip() == prompt.rstrip()
        k.send("^G")
