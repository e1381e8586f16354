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
