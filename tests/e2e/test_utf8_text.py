"""Words, case and search over UTF-8 text in the real binary: under a UTF-8
locale the editor works in characters, under LANG=C it keeps its byte
behaviour. Each case edits a file, saves it and compares its bytes."""

import pytest

from session import message, wait_message

UTF8 = {"LANG": "C.UTF-8"}
BYTES = {"LANG": "C"}






def open_file(editor, tmp_path, content, env):
    (tmp_path / "t.txt").write_bytes(content)
    k = editor("t.txt", env=dict(env))
    k.wait_for("t.txt")
    k.pump(0.2)
    return k


def save_and_quit(k, tmp_path):
    """Save (an unchanged buffer writes nothing), quit, read the file."""
    k.send("^X^S")
    try:
        wait_message(k, "Wrote", 1.0)
    except AssertionError:
        pass
    k.send("^X^C")
    assert k.wait_exit() == 0
    return (tmp_path / "t.txt").read_bytes()


# name, text, keys, result under C.UTF-8, result under C
CASE_CASES = [
    ("M-L on ÉCOLE", "ÉCOLE x\n", "M-L", "école x\n", b"\xe3\x89COLE x\n"),
    ("M-U on naïve", "naïve x\n", "M-U", "NAÏVE x\n", b"NA\xc3\xafve x\n"),
    ("M-C on éCOLE", "éCOLE x\n", "M-C", "École x\n", "éCOLE x\n".encode()),
    ("M-U on Greek", "σοφία x\n", "M-U", "ΣΟΦΊΑ x\n", None),
    ("M-L on Cyrillic", "ПРИВЕТ x\n", "M-L", "привет x\n", None),
    ("M-U shorter forms", "ıſ x\n", "M-U", "IS x\n", None),
    ("M-U then a word on", "naïve café\n", "M-U M-U", "NAÏVE CAFÉ\n", None),
]


@pytest.mark.parametrize("name,text,keys,u8,c", CASE_CASES, ids=[c[0] for c in CASE_CASES])
def test_case_word_commands(editor, tmp_path, name, text, keys, u8, c):
    k = open_file(editor, tmp_path, text.encode(), UTF8)
    k.send(keys)
    assert save_and_quit(k, tmp_path) == u8.encode()
    if c is not None:
        k = open_file(editor, tmp_path, text.encode(), BYTES)
        k.send(keys)
        assert save_and_quit(k, tmp_path) == c


def test_case_region_and_undo(editor, tmp_path):
    k = open_file(editor, tmp_path, "naïve ıſ\nÉCOLE\n".encode(), UTF8)
    # Mark at the start, point at the end of the buffer: the whole text.
    k.send("M-.")
    wait_message(k, "[Mark 0 set]")
    k.send("M->")
    k.send("^X^U")
    k.wait_for("NAÏVE IS")
    k.send("^X^S")
    wait_message(k, "Wrote")
    assert (tmp_path / "t.txt").read_bytes() == "NAÏVE IS\nÉCOLE\n".encode()
    k.send("^X^L")
    k.wait_for("naïve is")
    # Undo twice gives back the very bytes.
    k.send("^_")
    k.send("^_")
    assert save_and_quit(k, tmp_path) == "naïve ıſ\nÉCOLE\n".encode()


def test_word_motion_and_count(editor, tmp_path):
    k = open_file(editor, tmp_path, "naïve café 日本語 x\n".encode(), UTF8)
    # Two words on, then mark the rest: count-words sees two words in six
    # characters, the line end one of them.
    k.send("M-F M-F M-. M-> M-^C")
    wait_message(k, "Words 2 Chars 6 Lines 2")
    k.send("M-< M-F M-F")
    k.type("|")
    assert save_and_quit(k, tmp_path) == "naïve café |日本語 x\n".encode()


def search(k, keys, pattern):
    k.send(keys)
    k.pump(0.1)
    k.send(pattern.encode())
    k.send("ESC")
    k.pump(0.2)


# name, keys before, search keys, pattern, result under C.UTF-8, under C
SEARCH_CASES = [
    # Under LANG=C only the same bytes match: the other line.
    ("forward", "", "^S", "CAFÉ", "un café| noir\nCAFÉ\n", "un café noir\nCAFÉ|\n"),
    ("reverse", "M->", "^R", "café", "un café noir\n|CAFÉ\n", "un |café noir\nCAFÉ\n"),
    ("incremental", "", "^XS", "CAFÉ", "un café| noir\nCAFÉ\n", None),
    ("reverse incremental", "M->", "^XR", "é", "un café noir\nCAF|É\n", None),
]


@pytest.mark.parametrize("name,before,skeys,pattern,u8,c", SEARCH_CASES,
                         ids=[c[0] for c in SEARCH_CASES])
def test_folded_search(editor, tmp_path, name, before, skeys, pattern, u8, c):
    text = "un café noir\nCAFÉ\n".encode()
    k = open_file(editor, tmp_path, text, UTF8)
    k.send(before)
    search(k, skeys, pattern)
    assert "Not found" not in message(k)
    k.type("|")
    assert save_and_quit(k, tmp_path) == u8.encode()
    if c is not None:
        k = open_file(editor, tmp_path, text, BYTES)
        k.send(before)
        search(k, skeys, pattern)
        k.type("|")
        assert save_and_quit(k, tmp_path) == c.encode()


def test_incremental_search_in_bytes(editor, tmp_path):
    # Under LANG=C the bytes of "É" (C3 89) are looked for one by one: C3
    # matches the first byte of "é" (C3 A9), 89 then fails.
    k = open_file(editor, tmp_path, "un café\n".encode(), BYTES)
    search(k, "^XS", "CAFÉ")
    k.type("|")
    assert save_and_quit(k, tmp_path) == b"un caf\xc3|\xa9\n"


def test_magic_class_and_replace(editor, tmp_path):
    k = open_file(editor, tmp_path, "xàéÿz 日本\n".encode(), UTF8)
    k.send("^XM")
    k.type("magic")
    k.send("RET")
    k.pump(0.2)
    k.send("M-R")
    k.pump(0.1)
    k.send("[à-ÿ]".encode())
    k.send("ESC")
    k.pump(0.1)
    k.type("-")
    k.send("ESC")
    wait_message(k, "3 substitutions")
    k.send("M-<")
    k.send("M-R")
    k.pump(0.1)
    k.type(".")
    k.send("ESC")
    k.pump(0.1)
    k.type("+")
    k.send("ESC")
    wait_message(k, "8 substitutions")
    assert save_and_quit(k, tmp_path) == b"++++++++\n"
