#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the benchmarks in Release into build-bench/, runs them all and
# writes docs/performance.md: the table, each figure a ratio against a
# baseline measured in the same run, and its reading. Extra arguments go to
# Google Benchmark (not to cd64_wait_bench, which reads a waiting tool's CPU
# time from /proc). Installs what is missing on a fresh Debian machine.
# Ends with scripts/test-vm.sh, whose boots measure the parallel port
# through a real kernel.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build=$root/build-bench
cd "$root"
. scripts/build-folder.sh
own_build_folder build-bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCD64_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target cd64_bench cd64_save_bench cd64_wait_bench cd64_rom_bench cd64_backup_bench
mkdir -p "$root/docs"
# Each program writes its section even when a figure misses its goal, and
# then ends with status 3 (GOAL_MISSED_STATUS, bench/doc_option.h): the
# others still run, and the script fails at the end naming every miss.
missed=()
measure() {
  local status=0
  "$@" || status=$?
  if [ "$status" -eq 3 ]; then
    missed+=("$(basename "$1")")
  elif [ "$status" -ne 0 ]; then
    echo "bench/run.sh: $(basename "$1") failed with status $status" >&2
    exit "$status"
  fi
}
measure "$build/bench/cd64_bench" --doc="$root/docs/performance.md" "$@"
measure "$build/bench/cd64_save_bench" --doc="$root/docs/performance.md" "$@"
measure "$build/bench/cd64_wait_bench" --doc="$root/docs/performance.md"
measure "$build/bench/cd64_rom_bench" --doc="$root/docs/performance.md" "$@"
measure "$build/bench/cd64_backup_bench" --doc="$root/docs/performance.md" "$@"
# The parallel port through a real kernel: a QEMU guest per driver, which
# appends its own section.
CD64_VM_DOC="$root/docs/performance.md" "$root/scripts/test-vm.sh"
if [ "${#missed[@]}" -gt 0 ]; then
  echo "bench/run.sh: a goal is missed in this run by: ${missed[*]} (docs/performance.md says which)" >&2
  exit 1
fi
