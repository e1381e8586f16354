"""Tags files as ctags writes them for a source tree, and malformed ones,
driven through command files."""
import shutil
import subprocess

import pytest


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
