#!/usr/bin/env bash
# Builds the patch fuzzer with clang into fuzz/work/ and runs it for the
# given number of seconds on several workers.
#
#   fuzz/run.sh SECONDS            workers: one per core but one (at least 1)
#   FUZZ_WORKERS=N fuzz/run.sh S   workers: N
#
# New inputs go to fuzz/work/corpus, crashes to fuzz/work/artifacts; each
# worker's log is fuzz/work/fuzz-N.log. A crash input, once understood and
# fixed, belongs in fuzz/regressions/ under a name that says what it broke:
# patch_tests replays every file there.
set -euo pipefail

seconds=${1:?usage: fuzz/run.sh SECONDS}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
work=$here/work
cores=$(nproc)
workers=${FUZZ_WORKERS:-$((cores > 1 ? cores - 1 : 1))}

mkdir -p "$work/corpus" "$work/artifacts"
clang++ -std=c++20 -g -O1 -Wall -Wextra \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root/src" -I"$here" \
    "$here/patch_fuzzer.cpp" "$here/patch_input.cpp" "$here/fuzz_end_program.cpp" \
    "$root/tests/support/reference_patcher.cpp" \
    "$root"/src/patch/*.cpp "$root/src/job/job_state.cpp" \
    -o "$work/patch_fuzzer"

cd "$work"
rm -f fuzz-*.log
status=0
./patch_fuzzer corpus "$here/corpus" "$here/regressions" \
    -max_total_time="$seconds" -jobs="$workers" -workers="$workers" \
    -rss_limit_mb=2048 -artifact_prefix="$work/artifacts/" || status=$?

# cd64-rom's image header and catalogue readers, a share of the time each.
rom_sources=("$here/rom_input.cpp" "$root"/n64/*.cpp "$root/src/platform/regular_file.cpp")
for file in good_tags image_digests info_report rom_catalogue rom_facts rom_verdict save_advice; do
    rom_sources+=("$root/rom/$file.cpp")
done
for kind in header catalogue; do
    clang++ -std=c++20 -g -O1 -Wall -Wextra \
        -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
        -pthread -I"$root" -I"$root/src" -I"$here" \
        "$here/rom_${kind}_fuzzer.cpp" "${rom_sources[@]}" -lz -lcrypto -linih \
        -o "$work/rom_${kind}_fuzzer"
    mkdir -p "$work/rom_$kind"
    "./rom_${kind}_fuzzer" "$work/rom_$kind" "$here/rom_corpus/$kind" \
        -max_total_time=$(((seconds + 3) / 4)) -max_len=65536 -rss_limit_mb=2048 \
        -artifact_prefix="$work/artifacts/rom_${kind}_" >"fuzz-rom-$kind.log" 2>&1 || status=$?
done

runs=$(grep -ho 'Done [0-9]* runs' fuzz-*.log | awk '{sum += $2} END {print sum + 0}')
found=$(find "$work/artifacts" -type f | wc -l)
echo "fuzzers (patch; cd64-rom header and catalogue): $workers workers, $seconds s, $runs executions, $found crash inputs in $work/artifacts"
exit "$status"
