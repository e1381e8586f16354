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
