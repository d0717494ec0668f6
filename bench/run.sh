#!/usr/bin/env bash
# Builds the benchmark in Release into build-bench/ and runs it; extra
# arguments go to Google Benchmark (e.g. --benchmark_repetitions=5).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCD64_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target cd64_bench
"$build/bench/cd64_bench" "$@"
