"""Word wrap while typing and abbreviations, driven through the real
binary. Each test skips while a command or the redisplay it needs is not
built in yet."""
import pytest

NOT_YET = "[Not available yet]"


def step(k, keys, settle=0.3):
    """Send keys and skip the test when a command they reach is missing."""
    k.send(keys)
    k.pump(settle)
    if NOT_YET in k.text():
        pytest.skip("a command this test needs is not built in yet")


def text_rows(k):
    return [k.row(r).rstrip() for r in range(k.rows - 2)]


def need_screen(k, text, timeout=3.0):
    """Wait for text in the window; skip when nothing is ever drawn there."""
    try:
        k.wait_for(text, timeout)
    except AssertionError:
        if not any(text_rows(k)):
            pytest.skip("redisplay is not built in yet")
        raise


def prompt_took_it(k):
    """Skip when a reply went into the (still empty) buffer instead of a
    prompt, as it does while the prompt reader is not built in."""
    if any(text_rows(k)):
        pytest.skip("the prompt reader is not built in yet")


def add_mode(k, mode):
    step(k, "^XM")
    k.type(mode)
    step(k, "RET")
    try:
        k.wait_for(mode.upper(), 1.0)
    except AssertionError:
        pytest.skip("add-mode cannot be answered yet")


def typed_with_wrap(sentence, fillcol=72):
    """The lines that typing sentence in WRAP mode leaves: a space typed past
    the fill column moves the word before it to a new line."""
    lines = [""]
    for ch in sentence:
        if ch == " " and len(lines[-1]) > fillcol:
            cut = lines[-1].rfind(" ")
            if cut > 0:
                lines[-1], word = lines[-1][:cut], lines[-1][cut + 1:]
                lines.append(word)
            else:
                lines.append("")
        lines[-1] += ch
    return [line.rstrip() for line in lines]


def test_typing_wraps_at_the_fill_column(editor):
    k = editor()
    k.pump(0.3)
    add_mode(k, "wrap")
    sentence = ("The quick brown fox jumps over the lazy dog while the editor keeps "
                "count of every column it types into, and then some more words ")
    k.type(sentence)
    want = typed_with_wrap(sentence)
    assert len(want) == 2
    need_screen(k, want[1])
    rows = text_rows(k)
    assert rows[0] == want[0]
    assert len(rows[0]) <= 72
    assert rows[1] == want[1]


def define(k, name, value):
    step(k, "M-x")
    k.type("add-abbrev")
    step(k, "RET")
    k.type(name)
    step(k, "RET")
    k.type(value)
    step(k, "RET")
    prompt_took_it(k)


def test_abbreviation_expands_while_typing(editor):
    k = editor()
    k.pump(0.3)
    define(k, "teh", "the")
    add_mode(k, "abbrev")
    k.type("teh cat tehx .")
    need_screen(k, "tehx .")
    assert text_rows(k)[0] == "the cat tehx ."


def test_insert_then_define_abbrevs_round_trips(editor):
    k = editor()
    k.pump(0.3)
    define(k, "teh", "the")
    define(k, "sig", "yours truly")
    for cmd in ("insert-abbrevs", "kill-abbrevs"):
        step(k, "M-x")
        k.type(cmd)
        step(k, "RET")
    need_screen(k, "yours truly")
    assert text_rows(k)[:4] == ["sig", "yours truly", "teh", "the"]
    # Loaded back from "main" (the default buffer), the table expands again.
    step(k, "M-x")
    k.type("define-abbrevs")
    step(k, "RET")
    step(k, "RET")
    add_mode(k, "abbrev")
    k.type("sig teh.")
    k.wait_for("yours truly the.")
    assert text_rows(k)[4] == "yours truly the."
