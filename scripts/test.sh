#!/usr/bin/env bash
# Sets up, builds optimised as the benchmarks are (build-release/), runs the whole test suite and
# every benchmark once briefly, builds and checks the Debian package (check-package.sh), and checks
# the R and Python packages against the build's ostrane-batch (check-bindings.sh); then
# runs the suite again built with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/),
# and each fuzz target for OSTRANE_FUZZ_SECONDS seconds (default 12; 0 leaves fuzzing out). Any
# failure, sanitizer report or fuzz finding fails the run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
BUILD="${OSTRANE_BUILD_DIR:-$ROOT/build-release}"
# The tree is formatted as .clang-format says.
(cd "$ROOT" && find simulation study formlayer settings displayf resultsf batch tests bench fuzz \
    bindings main.cpp -name '*.cpp' -o -name '*.h' | xargs clang-format --dry-run -Werror)
build -DCMAKE_BUILD_TYPE=Release
ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)"
# The benchmarks build and run; their figures are for scripts/bench.sh.
bench_log="$BUILD/bench-brief.log"
if ! run_benchmarks --benchmark_min_time=0.001 >"$bench_log" 2>&1; then
    cat "$bench_log"
    echo "a benchmark failed" >&2
    exit 1
fi
echo "benchmarks: $(grep -c '^== ' "$bench_log") programs ran"
"$ROOT/scripts/check-package.sh" "$BUILD"
"$ROOT/scripts/check-bindings.sh" "$BUILD"

# The same suite as the build above, windows included when it has them. Unoptimised: the
# sanitizers find as much, and it builds in half the time. The two runs of a million tracks are
# left to the build above: under the sanitizers they take a minute and show nothing that a
# thousand tracks do not; nor are the straight tracks of a hundred million legs.
ASAN_BUILD="$ROOT/build-asan"
GUI="$(sed -n 's/^OSTRANE_GUI:BOOL=//p' "$BUILD/CMakeCache.txt")"
cmake -S "$ROOT" -B "$ASAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DOSTRANE_SANITIZE=ON -DOSTRANE_BENCH=OFF \
    -DOSTRANE_GUI="${GUI:-ON}"
cmake --build "$ASAN_BUILD" --parallel 2
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_stack_use_after_return=1:strict_init_order=1}" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
    ctest --test-dir "$ASAN_BUILD" --output-on-failure -j"$(nproc)" \
    --exclude-regex 'AMillionOneLegTracks|PastSinglePrecision'

FUZZ_SECONDS="${OSTRANE_FUZZ_SECONDS:-12}"
if [ "$FUZZ_SECONDS" -gt 0 ]; then
    mkdir -p "$ROOT/build-fuzz"
    for target in readers handlers real_to_text partial_file command_line states_file; do
        log="$ROOT/build-fuzz/$target.log"
        if ! "$ROOT/scripts/fuzz.sh" "$target" "$FUZZ_SECONDS" >"$log" 2>&1; then
            cat "$log"
            echo "fuzz target $target failed; the input is in build-fuzz/findings/" >&2
            exit 1
        fi
        echo "fuzz $target: $(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 runs in \2 s/p' "$log")"
    done
fi
