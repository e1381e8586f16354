"""Run every benchmark bench/bench_*.py with the editor binary given."""
import glob
import os
import subprocess
import sys

binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/kadre")
here = os.path.dirname(os.path.abspath(__file__))
status = 0
for script in sorted(glob.glob(os.path.join(here, "bench_*.py"))):
    print("==", os.path.basename(script))
    status |= subprocess.call([sys.executable, script, binary])
sys.exit(status)
