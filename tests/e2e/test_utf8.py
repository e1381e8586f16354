"""UTF-8 text under a UTF-8 locale: characters, not bytes, for motion,
deletion, display and echo; lone bytes shown escaped and kept byte for
byte; and the same keys under LANG=C keeping the byte behaviour. Also the
C1 control bytes, which reach the terminal only as visible text, and
huge tab and scroll settings, which redisplay at once."""
import os
import time
import unicodedata

import pytest

UTF8 = {"LANG": "C.UTF-8"}
BYTES = {"LANG": "C"}


def start(editor, tmp_path, data, env, name="t.txt", cols=80):
    (tmp_path / name).write_bytes(data)
    k = editor(name, env=dict(env), cols=cols)
    k.wait_for("File: ")
    k.pump(0.2)
    return k


def record_output(k):
    """Keep every byte the editor sends from now on."""
    raw = bytearray()
    feed = k.stream.feed

    def tee(data):
        raw.extend(data)
        feed(data)
    k.stream.feed = tee
    return raw


def typeu(k, text):
    """Type text as a UTF-8 terminal sends it."""
    os.write(k.fd, text.encode())
    k.pump(0.05)


def dwidth(text):
    """Columns of text on the screen (CJK ideographs are wide)."""
    return sum(2 if "\u3000" <= ch <= "\u9fff" or ch >= "\U0001f300" else 1 for ch in text)


def save_and_read(k, tmp_path, name="t.txt"):
    k.send("^X^S")
    k.wait_for("[Wrote")
    return (tmp_path / name).read_bytes()


LINE = "naïve café — 日本語 😀"

# name, line, keys, cursor column after the keys, keys that edit, the line saved
CASES = [
    ("accented latin", "naïve", "^F ^F", 2, "^D", "nave"),
    ("accented latin backward", "naïve", "^E ^B ^B ^B", 2, "^D", "nave"),
    ("greek", "Ελληνικά", "^F ^F ^F", 3, "^H", "Εληνικά"),
    ("cjk", "日本語", "^F", 2, "^D", "日語"),
    ("cjk end", "日本語x", "^E", 7, "^H ^H", "日本"),
    ("emoji", "a😀b", "^F ^F", 3, "^H", "ab"),
    ("combining mark goes with its base", "e\u0301x", "^F", 1, "^H", "x"),
    ("two marks", "a\u0301\u0323b", "^F", 1, "^D", "a\u0301\u0323"),
    ("count", LINE, "ESC 6 ^F", 6, "ESC 4 ^D", "naïve  — 日本語 😀"),
    ("end of line", LINE, "^E", 22, "^H ^H", "naïve café — 日本語"),
    ("transpose mixed", "a日", "^E", 3, "^T", "日a"),
    ("transpose in the middle", "é日x", "^F", 1, "^T", "日éx"),
]


@pytest.mark.parametrize("name,line,move,col,edit,saved", CASES, ids=[c[0] for c in CASES])
def test_characters_move_and_delete_whole(editor, tmp_path, name, line, move, col, edit, saved):
    k = start(editor, tmp_path, (line + "\n").encode(), UTF8)
    assert k.row(0).rstrip() == unicodedata.normalize("NFC", line)
    k.send(move)
    k.pump(0.1)
    assert k.cursor() == (0, col)
    if edit:
        k.send(edit)
    assert save_and_read(k, tmp_path) == (saved + "\n").encode()
    k.send("^X^C")


def test_byte_locale_keeps_bytes(editor, tmp_path):
    # Under LANG=C the same keys work on bytes, as they always did.
    k = start(editor, tmp_path, "naïve\n".encode(), BYTES)
    k.send("^F ^F ^D")
    assert save_and_read(k, tmp_path) == b"na\xafve\n"
    k.send("^E")
    k.pump(0.1)
    assert k.cursor() == (0, 5)
    k.send("^X^C")


def test_utf8_variable_switches_modes(editor, tmp_path):
    k = start(editor, tmp_path, "日本語\n".encode(), UTF8)
    k.send("^E")
    k.pump(0.1)
    assert k.cursor() == (0, 6)
    k.send("M-X set RET $utf8 RET FALSE RET")
    k.pump(0.2)
    k.send("^A ^F ^D")
    assert save_and_read(k, tmp_path) == b"\xe6\xa5\xe6\x9c\xac\xe8\xaa\x9e\n"
    k.send("M-X set RET $utf8 RET TRUE RET")
    k.pump(0.2)
    assert k.row(0).rstrip() == "<E6><A5>本語"
    k.send("^X^C")


def test_next_line_keeps_the_display_column(editor, tmp_path):
    k = start(editor, tmp_path, "日本語日本語\nabcdefghij\néééééééé\n".encode(), UTF8)
    k.send("^F ^F ^F")          # column 6
    k.send("^N")
    k.pump(0.1)
    assert k.cursor() == (1, 6)
    k.send("^N")
    k.pump(0.1)
    assert k.cursor() == (2, 6)
    k.send("^P ^P")
    k.pump(0.1)
    assert k.cursor() == (0, 6)
    k.send("M-X set RET $curcol RET 3 RET")
    k.pump(0.1)
    assert k.cursor() == (0, 4)     # inside 本: the column after it
    k.send("^X^C")


def test_curchar_reads_and_replaces_whole_characters(editor, tmp_path):
    k = start(editor, tmp_path, "a日b\n".encode(), UTF8)
    k.send("^F ^X=")
    k.wait_for("char = 0x65E5")
    k.send("M-X set RET $curchar RET 233 RET")     # é
    k.pump(0.1)
    assert k.row(0).rstrip() == "aéb"
    assert k.cursor() == (0, 1)
    assert save_and_read(k, tmp_path) == "aéb\n".encode()
    k.send("^X^C")


def test_wide_characters_at_the_right_edge(editor, tmp_path):
    # 60 x "日本語" is 360 columns: 39 fit before the last column, the 40th
    # would straddle it, so a blank and the "$" mark stand there instead.
    k = start(editor, tmp_path, ("日本語" * 60 + "\n").encode(), UTF8)
    row = k.row(0)
    assert row == ("日本語" * 13) + " $"
    assert "\ufffd" not in k.text()
    k.send("^X^C")


def test_sideways_scroll_never_shows_half_a_character(editor, tmp_path):
    k = start(editor, tmp_path, ("日本語" * 30 + "x\n").encode(), UTF8)
    for n in range(8):
        # Each step of the scroll cuts the line at another column; the row
        # always shows exactly 80 columns, no half of a wide character.
        k.send("^E ESC %d ^B" % n)
        k.pump(0.1)
        row = k.row(0)
        assert dwidth(row) == 80, row
        assert "x" in row
        shown = row[:row.index("x")]
        # Point after the x, on it, or on a character before it.
        assert k.cursor() == (0, dwidth(shown) + 1 if n == 0 else dwidth(shown) - 2 * (n - 1))
    k.send("^A")
    k.pump(0.2)
    assert k.row(0).startswith("日本語")
    k.send("^X^C")


def test_mode_line_and_messages_show_utf8_names(editor, tmp_path):
    k = start(editor, tmp_path, b"x\n", UTF8, name="café日.txt")
    assert "== café日.txt == File: café日.txt ==" in k.row(22)
    assert k.row(22).startswith("====")
    k.send("^X^F")
    k.wait_for("Find file")
    typeu(k, "naïve日本")
    k.pump(0.1)
    assert "Find file[café日.txt]: naïve日本" in k.row(23)
    k.send("DEL")
    k.pump(0.1)
    assert k.row(23).rstrip().endswith("Find file[café日.txt]: naïve日")
    k.send("DEL DEL DEL")
    k.pump(0.1)
    assert k.row(23).rstrip().endswith("Find file[café日.txt]: naï")
    assert k.cursor() == (23, dwidth("Find file[café日.txt]: naï"))
    k.send("^G")
    k.send("^X^C")


def test_reply_echo_erases_whole_characters(editor, tmp_path):
    k = start(editor, tmp_path, b"\n", UTF8)
    k.send("M-X insert-string RET")
    k.wait_for("String to insert")
    typeu(k, "ab日e\u0301")
    k.pump(0.1)
    assert "String to insert: ab日é" in k.row(23)
    k.send("DEL")
    k.pump(0.1)
    assert k.row(23).rstrip().endswith("String to insert: ab日")
    assert k.cursor() == (23, len("String to insert: ab") + 2)
    k.send("DEL")
    k.pump(0.1)
    assert k.row(23).rstrip().endswith("String to insert: ab")
    typeu(k, "ü")
    k.send("ESC")
    assert save_and_read(k, tmp_path) == "abü\n".encode()
    k.send("^X^C")


@pytest.mark.parametrize("lead", ["", "é", "éé"])
def test_shortened_patterns_in_questions_end_on_whole_characters(editor, tmp_path, lead):
    # The query-replace question and the incremental search prompt cut a
    # long pattern short; the cut must not fall inside a character.
    text = lead + "漢" * 30
    k = start(editor, tmp_path, (text + "\n").encode(), UTF8)
    raw = record_output(k)
    k.send("M-^R")
    k.wait_for("Query replace")
    typeu(k, text)
    k.send("ESC")
    k.type("X")
    k.send("ESC")
    k.wait_for("with 'X'?")
    shown = k.row(23).rstrip()
    assert shown.startswith("Replace '" + lead + "漢") and "$' with 'X'?" in shown
    assert "<E" not in shown
    k.send("^G")
    k.pump(0.2)
    k.send("^XS")
    k.wait_for("ISearch")
    shown = k.row(23).rstrip()
    assert "[" + lead + "漢" in shown and "$]<META>" in shown and "<E" not in shown
    k.send("^G")
    raw.decode()           # everything sent was well-formed UTF-8
    k.send("^X^C")


def test_incremental_search_rubout_takes_whole_characters(editor, tmp_path):
    k = start(editor, tmp_path, "Café crème\n".encode(), UTF8)
    k.send("^XS")
    k.wait_for("ISearch")
    typeu(k, "crè")
    k.pump(0.1)
    assert k.cursor() == (0, len("Café crè"))
    k.send("DEL")
    k.pump(0.1)
    assert k.row(23).rstrip().endswith(": cr")
    typeu(k, "È")               # folds to the è again
    k.pump(0.1)
    assert k.row(23).rstrip().endswith(": crÈ")
    assert k.cursor() == (0, len("Café crè"))
    k.send("ESC")
    k.pump(0.1)
    assert k.cursor() == (0, len("Café crè"))
    k.send("^X^C")


def test_typed_and_quoted_characters_go_in_whole(editor, tmp_path):
    k = start(editor, tmp_path, b"\n", UTF8)
    typeu(k, "日é😀")
    k.send("^Q")
    typeu(k, "ß")
    k.pump(0.1)
    assert k.row(0).rstrip() == "日é😀ß"
    assert k.cursor() == (0, 6)
    # One backspace per character, and undo brings back the exact bytes.
    k.send("^H ^H")
    k.pump(0.1)
    assert k.row(0).rstrip() == "日é"
    assert save_and_read(k, tmp_path) == "日é\n".encode()
    k.send("^_ ^_")
    k.pump(0.2)
    assert save_and_read(k, tmp_path) == "日é😀ß\n".encode()
    k.send("^X^C")


def test_overwrite_replaces_whole_characters(editor, tmp_path):
    k = start(editor, tmp_path, "日本語\n".encode(), UTF8)
    k.send("M-X add-mode RET over RET")
    k.pump(0.1)
    k.type("ab")
    typeu(k, "é")
    assert save_and_read(k, tmp_path) == "abé\n".encode()
    # overwrite-string replaces a character for each of its own.
    k.send("M-X delete-mode RET over RET ^A M-X overwrite-string RET")
    k.wait_for("String to overwrite")
    typeu(k, "日x")
    k.send("ESC")
    assert save_and_read(k, tmp_path) == "日xé\n".encode()
    k.send("^X^C")


@pytest.mark.parametrize("data", [
    b"caf\xe9 ok\n",                                  # a lone Latin-1 byte
    b"\n".join(bytes(b for b in ((i * 167 + j * 31 + 13) % 256 for i in range(70)) if b not in (10, 13))
              for j in range(12)) + b"\n",        # every byte value but the line ends
], ids=["lone e9", "random bytes"])
def test_invalid_bytes_show_escaped_and_save_exactly(editor, tmp_path, data):
    k = start(editor, tmp_path, data, UTF8)
    raw = record_output(k)
    k.send("^L")
    k.pump(0.3)
    if data.startswith(b"caf"):
        assert k.row(0).rstrip() == "caf<E9> ok"
        k.send("^E")
        k.pump(0.1)
        assert k.cursor() == (0, 10)
        # Editing around the lone byte keeps it.
        k.send("^B ^B ^B ^B ^F")
        k.type("!")
        k.send("^B ^B ^H")
        assert save_and_read(k, tmp_path) == b"ca\xe9! ok\n"
    else:
        assert "\ufffd" not in k.text()
        k.send("M-< ^N ^N ^E")
        k.type("zz")
        k.send("^H ^H ^A ^F ^F ^F")
        k.type("q")
        k.send("^H")
        assert save_and_read(k, tmp_path) == data
    # What went to the terminal is well-formed UTF-8, with no C1 controls.
    text = bytes(raw).decode("utf-8")
    assert not any(0x80 <= ord(ch) < 0xa0 for ch in text)
    k.send("^X^C")


def test_c1_bytes_reach_the_terminal_only_as_text(editor, tmp_path):
    # Under LANG=C, bytes 0x80 to 0x9F show as ^! and a control letter,
    # $disphigh or not, and count four columns.
    k = start(editor, tmp_path, b"a\x85b\x9bc\xc1\n", BYTES)
    raw = record_output(k)
    k.send("^L")
    k.pump(0.3)
    assert k.row(0).startswith("a^!^Eb^!^[c")
    assert not any(0x80 <= b < 0xa0 for b in raw)
    k.send("^E")
    k.pump(0.1)
    assert k.cursor() == (0, 12)
    k.send("^X^C")
    # Under a UTF-8 locale a C1 character (U+0085) shows the same way.
    k = start(editor, tmp_path, "a\u0085b\n".encode(), UTF8)
    raw = record_output(k)
    k.send("^L")
    k.pump(0.3)
    assert k.row(0).rstrip() == "a^!^Eb"
    assert b"\xc2\x85" not in raw and not any(0x80 <= b < 0xa0 for b in raw)
    k.send("^X^C")


@pytest.mark.parametrize("var", ["$hardtab", "$fcol"])
def test_huge_tab_and_scroll_settings_redisplay_at_once(editor, tmp_path, var):
    k = start(editor, tmp_path, b"a\tb\n\tx\n", BYTES)
    k.send("M-X set RET $posflag RET TRUE RET")
    k.send("M-X set RET %s RET 2147483647 RET" % var)
    t0 = time.time()
    k.send("M-X update-screen RET ^E")
    k.wait_for("Kadrel", timeout=5)
    if var == "$hardtab":
        # The tab reaches the last column there is; b stays at it.
        k.wait_for("C:2147483647 ")
        k.send("^N ^P ^E ^B")
        k.wait_for("C:2147483647 ")
    else:
        k.wait_for("L:1 C:9 ")
        assert k.row(0).startswith("a       b")
    assert time.time() - t0 < 2
    k.send("^X^C")
    assert k.wait_exit(5) == 0


def test_mouse_clicks_land_on_whole_characters(editor, tmp_path):
    def click(k, col, row):
        k.send(b"\x1b[<0;%d;%dM\x1b[<0;%d;%dm" % (col + 1, row + 1, col + 1, row + 1))
        k.pump(0.1)

    k = start(editor, tmp_path, "日本語x\n".encode() + b"x\xe9y\n", UTF8)
    # Either half of a wide character is that character; the escaped byte
    # <E9> takes four columns, every one of them the byte.
    for col, cursor in [(0, 0), (1, 0), (2, 2), (3, 2), (5, 4), (6, 6), (9, 7)]:
        click(k, col, 0)
        assert k.cursor() == (0, cursor), col
    for col, cursor in [(1, 1), (4, 1), (5, 5), (6, 6)]:
        click(k, col, 1)
        assert k.cursor() == (1, cursor), col
    click(k, 2, 1)
    k.send("^D")
    assert save_and_read(k, tmp_path) == "日本語x\nxy\n".encode()
    k.send("^X^C")


@pytest.mark.parametrize("hscroll", ["TRUE", "FALSE"])
@pytest.mark.parametrize("lead, char, shown, scrolls", [
    # The character at point starts at column 78 of 80: whole, it would
    # cover the last column, where the "$" of a long row stands.
    pytest.param("ab" + "日本" * 38, "日", "日", True, id="wide"),
    pytest.param("x" * 78, "\x01", "^A", True, id="control"),
    pytest.param("x" * 78, "\xe9", "<E9>", True, id="lone-byte"),
    # One column sooner it fits and the row stays as it was.
    pytest.param("x" * 77, "\x01", "^A", False, id="control-fits"),
    pytest.param("x" * 78, "\t", "", False, id="tab"),
])
def test_character_at_point_is_shown_whole_at_the_right_edge(
        editor, tmp_path, hscroll, lead, char, shown, scrolls):
    data = (lead + char).encode("latin-1" if char == "\xe9" else "utf-8")
    k = start(editor, tmp_path, data + b"yyyy" * 30 + b"\n", UTF8)
    k.send("M-X set RET $hscroll RET %s RET" % hscroll)
    k.send("ESC %d ^F" % len(lead))
    k.pump(0.3)
    y, x = k.cursor()
    assert y == 0
    cells = [k.screen.buffer[0][c].data for c in range(80)]
    row = k.row(0)
    if scrolls:
        assert x + dwidth(shown) <= 79, (x, row)
        assert "".join(cells[x:x + dwidth(shown)]) == shown, (x, row)
    else:
        assert x == len(lead) and row.startswith(lead[:10]), (x, row)
    k.send("^X^C")
