#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds every fuzz target with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer into fuzz/work/build, and runs them.
#
#   fuzz/run.sh SECONDS [TARGET...]   every target the build lists, or these
#   FUZZ_WORKERS=N fuzz/run.sh S      N workers in all (default: one per core
#                                     but one, at least 1)
#
# The targets are those of fuzz/CMakeLists.txt (the build writes their names
# to fuzz/work/build/fuzz_targets). The workers are split between them: with
# at least as many workers as targets, all run at once for SECONDS, sharing
# the workers; with fewer, they run in rounds of as many targets as there are
# workers, SECONDS each.
#
# Each target works in fuzz/work/TARGET: new inputs in corpus/, crashes in
# artifacts/, each worker's log in fuzz-N.log; the figures of the run are
# summed up at the end and in fuzz/work/summary.txt. A crash input, once
# understood and fixed, belongs in fuzz/regressions/TARGET/ under a name that
# says what it broke: the tests replay every file there.
set -euo pipefail

seconds=${1:?usage: fuzz/run.sh SECONDS [TARGET...]}
shift
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
work=$here/work
build=$work/build
cores=$(nproc)
workers=${FUZZ_WORKERS:-$((cores > 1 ? cores - 1 : 1))}

if ! command -v clang++ >/dev/null; then
    echo "fuzz/run.sh needs clang with libFuzzer (Debian: clang and libclang-rt-N-dev)" >&2
    exit 2
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link -fsanitize-coverage-ignorelist=$here/coverage_ignore.txt" \
    -DCD64_SANITIZE=address,undefined \
    -DCD64_FUZZ=ON -DCD64_BUILD_TESTS=OFF -DCD64_BUILD_BENCH=OFF >/dev/null
mapfile -t known <"$build/fuzz_targets"
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${known[@]}")
for target in "${targets[@]}"; do
    if ! printf '%s\n' "${known[@]}" | grep -qx "$target"; then
        echo "fuzz/run.sh: no fuzz target $target; the targets are: ${known[*]}" >&2
        exit 2
    fi
done
cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-$workers}" --target "${targets[@]}"

# One target on its share of the workers, in the background.
run_target() {
    local target=$1 share=$2
    local dir=$work/$target
    mkdir -p "$dir/corpus" "$dir/artifacts"
    rm -f "$dir"/fuzz-*.log
    (cd "$dir" && "$build/fuzz/$target" "$dir/corpus" "$here/corpus/$target" \
        "$here/regressions/$target" -max_total_time="$seconds" -jobs="$share" \
        -workers="$share" -rss_limit_mb=2048 -artifact_prefix="$dir/artifacts/" \
        >"$dir/run.log" 2>&1) &
}

count=${#targets[@]}
status=0
for ((first = 0; first < count; first += workers)); do
    round=("${targets[@]:first:workers}")
    each=$((workers / ${#round[@]}))
    extra=$((workers % ${#round[@]}))
    for i in "${!round[@]}"; do
        run_target "${round[i]}" $((each + (i < extra ? 1 : 0)))
    done
    wait || status=$?
done

summary=$work/summary.txt
: >"$summary"
for target in "${targets[@]}"; do
    dir=$work/$target
    runs=$(grep -ho 'Done [0-9]* runs' "$dir"/fuzz-*.log 2>/dev/null | awk '{s += $2} END {print s + 0}' || true)
    cov=$(grep -ho 'cov: [0-9]*' "$dir"/fuzz-*.log 2>/dev/null | awk '$2 > m {m = $2} END {print m + 0}' || true)
    found=$(find "$dir/artifacts" -type f | wc -l)
    echo "$target: $runs executions in $seconds s, coverage $cov edges, $found crash inputs in $dir/artifacts" |
        tee -a "$summary"
    [ "$found" -eq 0 ] || status=1
done
exit "$status"
