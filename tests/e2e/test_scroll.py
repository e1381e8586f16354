"""Scrolling the screen through a real terminal: paging, line scrolling,
the wheel, lines opened and killed, two windows, on terminals that scroll
in different ways and on one that cannot. After every step the screen must
be what a fresh redraw (^L) shows."""
import os
import shutil
import subprocess

import pytest


def distinct(i):
    # Rows that differ from one another in nearly every column.
    s = "%d:" % i
    for c in range(30 + (i * 13) % 40):
        s += chr(ord("a") + (i * 31 + c * 7 + c * c * (i % 5 + 1)) % 26)
    return s


# Terminal entries made from xterm's with some ways of scrolling taken
# away: only a region's index and reverse index, only insert/delete line
# without a region, and none at all.
ENTRIES = """\
xterm-index|xterm scrolling a region by index only,
\til@, il1@, dl@, dl1@, indn@, rin@, use=xterm,
xterm-lines|xterm without a scrolling region,
\tcsr@, indn@, rin@, use=xterm,
xterm-noscroll|xterm that cannot scroll,
\tcsr@, il@, il1@, dl@, dl1@, indn@, rin@, use=xterm,
"""
SCROLLS = {"xterm": True, "vt100": True, "xterm-index": True, "xterm-lines": True,
           "xterm-noscroll": False}

WHEEL_DOWN = b"\x1b[<65;10;5M"
WHEEL_UP = b"\x1b[<64;10;5M"


def quiet(k):
    while k.pump(0.1):
        pass


def recording(k):
    """Counts the bytes the editor sends from now on in k.sent."""
    k.sent = 0
    feed = k.stream.feed

    def counted(data):
        k.sent += len(data)
        feed(data)

    k.stream.feed = counted


def step(k, keys):
    """Sends keys; returns the bytes they made the editor send, after
    checking that the windows and mode lines equal a fresh redraw of them
    (the redraw takes a message away)."""
    k.sent = 0
    k.send(keys)
    quiet(k)
    used = k.sent
    shown = k.display()[:-1]
    cursor = k.cursor()
    k.send("^L")
    quiet(k)
    assert shown == k.display()[:-1], "step %r:\n%s" % (keys, "\n".join(shown))
    assert cursor == k.cursor(), keys
    return used


@pytest.fixture
def terminfo(tmp_path):
    if shutil.which("tic") is None:
        pytest.skip("tic is not installed")
    src = tmp_path / "entries.ti"
    src.write_text(ENTRIES)
    out = tmp_path / "terminfo"
    subprocess.run(["tic", "-x", "-o", str(out), str(src)], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return str(out)


@pytest.mark.parametrize("term", sorted(SCROLLS))
def test_paging_and_scrolling_match_a_redraw(editor, tmp_path, terminfo, term):
    (tmp_path / "f.txt").write_text("".join(distinct(i) + "\n" for i in range(400)))
    (tmp_path / ".kadrerc").write_text("set $sscroll TRUE\n")
    k = editor("f.txt", term=term, env={"TERMINFO": terminfo})
    k.wait_for(distinct(0))
    quiet(k)
    recording(k)
    redraw = step(k, "^L")

    for keys in ["^V", "^V", "^Z", "^X^N", "^X^N ^X^N ^X^N", "^X^P ^X^P"]:
        step(k, keys)
    # Point to the bottom row, then one line past it at a time.
    step(k, "^N " * 25)
    by_line = [step(k, "^N") for _ in range(3)] + [step(k, "^P " * 22)]
    if term.startswith("xterm"):
        for wheel in [WHEEL_DOWN, WHEEL_DOWN, WHEEL_UP]:
            step(k, wheel)
    # Lines opened and killed in the middle of the window.
    step(k, "^P " * 8 + "^O")
    step(k, "^U 3 ^K")
    step(k, "^U 2 ^O")
    # Two windows, the lower one paged and scrolled.
    step(k, "^X2 ^XO")
    step(k, "^V")
    step(k, "^X^N ^X^N")
    step(k, "^XO ^Z")

    if SCROLLS[term]:
        # A line scrolled in costs a small part of a redraw.
        assert max(by_line[:3]) * 5 < redraw, (by_line, redraw)
    else:
        assert min(by_line[:3]) * 2 > redraw, (by_line, redraw)


def test_region_is_reset_after_each_scroll(editor, tmp_path):
    # Whatever is written after a scroll finds the whole screen scrolling:
    # the message line lands on the last row.
    (tmp_path / "f.txt").write_text("".join(distinct(i) + "\n" for i in range(100)))
    (tmp_path / ".kadrerc").write_text("set $sscroll TRUE\n")
    k = editor("f.txt")
    k.wait_for(distinct(0))
    k.send("^N " * 25)
    quiet(k)
    assert distinct(25) in k.text() and distinct(0) not in k.text()
    assert k.screen.margins in (None, (0, 23))
    k.send("^X=")
    k.wait_for("Line 26/")
    assert "Line 26/" in k.row(23)
