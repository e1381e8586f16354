#!/usr/bin/python3
"""Runs every bench/*_bench.py with the editor binary given."""
import glob
import os
import subprocess
import sys

if len(sys.argv) < 2:
    sys.exit("usage: run.py path/to/kadre")
status = 0
for script in sorted(glob.glob(os.path.join(os.path.dirname(os.path.abspath(__file__)), "*_bench.py"))):
    print("== %s" % os.path.basename(script))
    status |= subprocess.run([sys.executable, script, sys.argv[1]]).returncode
sys.exit(status)
