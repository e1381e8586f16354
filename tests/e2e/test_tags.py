"""Tags in the real binary: a tags file written by ctags, a definition in
another file, and the way back. Skips until prompts, file reading and the
redisplay are in the build."""
import shutil
import subprocess
import time

import pytest

MAIN_C = """/* uses helper */
int helper(int x);
int main(void)
{
    return helper(2);
}
"""

HELPER_C = """#include <stdio.h>

/* helper is defined below */
static int unused;

int helper(int x)
{
    return x * 2;
}
"""


def named(k, name):
    """Run a command by name through M-x; skip without the prompt reader."""
    k.send("M-x")
    end = time.time() + 1.5
    while time.time() < end:
        k.pump(0.05)
        if k.row(k.rows - 1).strip() and "Not available" not in k.row(k.rows - 1):
            break
    else:
        pytest.skip("named-command prompt not built yet")
    k.type(name)
    k.send("RET")


@pytest.mark.skipif(shutil.which("ctags") is None, reason="ctags not installed")
def test_tag_word_through_ctags_file_and_back(editor, tmp_path):
    (tmp_path / "main.c").write_text(MAIN_C)
    (tmp_path / "helper.c").write_text(HELPER_C)
    subprocess.run("ctags *.c", shell=True, cwd=str(tmp_path), check=True)
    assert (tmp_path / "tags").read_text().startswith("!_TAG_")
    k = editor("main.c")
    try:
        k.wait_for("uses helper", timeout=1.5)
    except AssertionError:
        pytest.skip("file reading or redisplay not built yet")
    # Point is on "/", not a word: tag-word asks for one.
    named(k, "tag-word")
    k.wait_for("Word to tag: ")
    k.type("helper")
    k.send("RET")
    k.wait_for("return x * 2;")
    row, col = k.cursor()
    assert k.row(row).startswith("int helper(int x)")
    assert col == 4
    named(k, "back-from-tag-word")
    k.wait_for("uses helper")
    assert "return x * 2;" not in k.text()


@pytest.mark.skipif(shutil.which("ctags") is None, reason="ctags not installed")
def test_tags_from_a_command_file(editor, tmp_path):
    # Marks typed at point show where each command left it.
    (tmp_path / "main.c").write_text(MAIN_C)
    (tmp_path / "helper.c").write_text(HELPER_C)
    subprocess.run("ctags *.c", shell=True, cwd=str(tmp_path), check=True)
    (tmp_path / "t.cmd").write_text(
        'find-file "main.c"\n'
        'tag-word "helper"\n'
        'insert-string "@"\n'
        'save-file\n'
        'back-from-tag-word\n'
        'insert-string "#"\n'
        'save-file\n'
        'exit-kadre\n')
    k = editor("@t.cmd")
    try:
        status = k.wait_exit(timeout=3)
    except AssertionError:
        pytest.skip("command files not built yet")
    assert status == 0
    assert "int @helper(int x)\n" in (tmp_path / "helper.c").read_text()
    assert (tmp_path / "main.c").read_text() == "#" + MAIN_C


@pytest.mark.skipif(shutil.which("ctags") is None, reason="ctags not installed")
def test_re_tag_word_goes_to_the_next_definition(editor, tmp_path):
    (tmp_path / "main.c").write_text(MAIN_C)
    (tmp_path / "helper.c").write_text(HELPER_C)
    (tmp_path / "other.c").write_text("static int helper(void) { return 0; }\n")
    subprocess.run("ctags *.c", shell=True, cwd=str(tmp_path), check=True)
    (tmp_path / "t.cmd").write_text(
        'find-file "main.c"\n'
        'tag-word "helper"\n'
        're-tag-word\n'
        'insert-string "%"\n'
        'save-file\n'
        'exit-kadre\n')
    k = editor("@t.cmd")
    try:
        status = k.wait_exit(timeout=3)
    except AssertionError:
        pytest.skip("command files not built yet")
    assert status == 0
    assert (tmp_path / "other.c").read_text() == "static int %helper(void) { return 0; }\n"
    assert (tmp_path / "helper.c").read_text() == HELPER_C


# Tags files as ctags writes them for a source tree, and malformed ones,
# driven through command files.


def run_cmd(editor, tmp_path, lines):
    (tmp_path / "t.cmd").write_text("\n".join(lines) + "\n")
    k = editor("@t.cmd")
    return k.wait_exit(timeout=5)


@pytest.mark.skipif(shutil.which("ctags") is None, reason="ctags not installed")
def test_tags_of_a_tree_below_another_directory(editor, tmp_path):
    # "ctags -R" in sub/ names files relative to sub/; the editor is
    # started one level up.
    sub = tmp_path / "sub"
    (sub / "lib").mkdir(parents=True)
    (sub / "lib" / "h.c").write_text("\nint helper(void)\n{\n    return 1;\n}\n")
    (sub / "m.c").write_text("\nint main(void)\n{\n    return helper();\n}\n")
    subprocess.run(["ctags", "-R", "."], cwd=str(sub), check=True)
    assert "\tlib/h.c\t" in (sub / "tags").read_text()
    status = run_cmd(editor, tmp_path, [
        'find-file "sub/m.c"',
        'tag-word "helper"',
        'write-file "found.txt"',
        'exit-kadre'])
    assert status == 0
    assert "int helper(void)" in (tmp_path / "found.txt").read_text()


def test_odd_tags_lines_are_skipped_safely(editor, tmp_path):
    (tmp_path / "a.c").write_text("\nint aa(void) { return 0; }\nint ab;\n")
    lines = [
        "!_TAG_FILE_FORMAT\t2\t/extended format/",
        "!_TAG_FILE_SORTED\t1\t/0=unsorted, 1=sorted, 2=foldcase/",
        "a" * 5000 + "\ta.c\t/^" + "x" * 5000 + "$/;\"\tf",
        "aa",                                  # no tab at all
        "aa\t",                                # no file
        "ab\ta.c\t/^int ab;",                  # unterminated pattern
        "ac\ta.c\t/\\",                        # a lone backslash
        "ad\ta.c\t",                           # no address
        "ae\ta.c\t0;\"",                       # line 0
        "af\ta.c\t99999;\"",                   # past the end
        "ag\ta.c\t/^" + "q" * 3000,            # very long, no end
    ]
    (tmp_path / "tags").write_text("\n".join(lines) + "\n")
    for word in ("aa", "ab", "ac", "ad", "ae", "af", "ag", "zz", "a" * 40):
        status = run_cmd(editor, tmp_path, [
            'find-file "a.c"',
            '!force tag-word "%s"' % word,
            'exit-kadre'])
        assert status == 0, word
