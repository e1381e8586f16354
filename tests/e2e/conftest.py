import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(__file__))
from kadre_pty import Kadre  # noqa: E402


@pytest.fixture
def editor(tmp_path):
    """Start kadre in a pseudo-terminal; call the result with arguments."""
    started = []

    def start(*args, **kw):
        kw.setdefault("cwd", str(tmp_path))
        env = kw.setdefault("env", {})
        env.setdefault("HOME", str(tmp_path))
        k = Kadre(args, **kw)
        started.append(k)
        return k

    yield start
    for k in started:
        k.close()
