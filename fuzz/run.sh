#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) and runs each
# for a while, all at once. A crash, a sanitizer report or a hang fails the
# run; the input that did it is left in BUILD/artifacts.
# usage: run.sh [BUILD [SECONDS]]   (exit 77: no clang with libFuzzer here)
set -u
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build-fuzz}
secs=${2:-60}
jobs=${JOBS:-6}
[ "$jobs" -gt 6 ] && jobs=6

cxx=$(command -v clang++ || true)
if [ -z "$cxx" ]; then
    echo "clang++ not found: fuzzing skipped"
    exit 77
fi
mkdir -p "$build"
probe="$build/probe.cpp"
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }' >"$probe"
if ! "$cxx" -fsanitize=fuzzer "$probe" -o "$build/probe" 2>/dev/null; then
    echo "clang++ has no libFuzzer (Debian: libclang-rt-dev): fuzzing skipped"
    exit 77
fi

cmake -S "$src" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Debug \
    -DKADRE_FUZZ=ON >/dev/null || exit 1
targets=$(cd "$src/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//')
# shellcheck disable=SC2086
cmake --build "$build" -j "$jobs" --target $targets >"$build/build.log" 2>&1 || {
    tail -40 "$build/build.log"
    exit 1
}

mkdir -p "$build/artifacts"
pids=""
for t in $targets; do
    mkdir -p "$build/corpus/$t"
    seeds="$src/fuzz/corpus/$t"
    [ -d "$seeds" ] || seeds=""
    # shellcheck disable=SC2086
    ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=64 "$build/$t" -max_total_time="$secs" -timeout=30 -rss_limit_mb=4096 \
        -max_len=8192 -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
        "$build/corpus/$t" $seeds >"$build/$t.log" 2>&1 &
    pids="$pids $!:$t"
done
failed=0
for p in $pids; do
    pid=${p%%:*}
    t=${p#*:}
    if wait "$pid"; then
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/$t.log" | grep -o '[0-9]*$')
        echo "$t: ${runs:-?} inputs, no failure"
    else
        echo "$t: FAILED (log: $build/$t.log)"
        grep -A30 'ERROR\|runtime error\|deadly signal\|timeout' "$build/$t.log" | head -60
        failed=1
    fi
done
exit $failed
