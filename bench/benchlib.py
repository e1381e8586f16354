"""Helpers shared by the benchmark scripts."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def build_driver(name, kadre, work):
    """Compile bench/<name>.cpp against the core library next to kadre."""
    build = os.path.dirname(os.path.abspath(kadre))
    lib = os.path.join(build, "libkadre_core.a")
    if not os.path.exists(lib):
        sys.exit("%s: %s not found (run make build)" % (name, lib))
    # The text store is a library of its own below the core.
    libs = [lib] + [p for p in [os.path.join(build, "libkadre_text.a")] if os.path.exists(p)]
    exe = os.path.join(work, name)
    subprocess.run(["g++", "-O2", "-std=c++20", "-I", os.path.join(ROOT, "src"),
                    os.path.join(HERE, name + ".cpp")] + libs + ["-o", exe],
                   check=True)
    return exe
