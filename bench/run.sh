#!/usr/bin/env bash
# Builds the benchmarks in Release into build-bench/ and runs them; extra
# arguments go to Google Benchmark (e.g. --benchmark_repetitions=5).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCD64_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target cd64_bench cd64_save_bench
"$build/bench/cd64_bench" "$@"
"$build/bench/cd64_save_bench" "$@"
