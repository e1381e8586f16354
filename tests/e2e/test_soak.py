"""Ten thousand random keys in restricted mode (make soak types more)."""
import os

import soak


def test_random_keys_leave_the_editor_working(tmp_path):
    seed = int(os.environ.get("SOAK_SEED", "20261226"))
    problems, sent, _ = soak.soak(10000, seed, str(tmp_path))
    assert sent >= 10000
    assert problems == [], "seed %d:\n%s" % (seed, "\n".join(problems))
