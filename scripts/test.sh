#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds everything and runs every test: once in the everyday build, once in
# the Release build a packager or bench/run.sh makes, and once more under
# AddressSanitizer and UndefinedBehaviorSanitizer, with valgrind's memcheck
# over one run of every command. Warnings are errors here. Then builds the
# Debian package and checks it, installed and removed (scripts/test-package.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
. scripts/build-folder.sh
jobs=${CD64_JOBS:-$(nproc)}

# build_and_test DIR [--skip-label LABEL] CMAKE_ARGS...
build_and_test() {
  local dir=$1
  shift
  local ctest_args=()
  if [ "${1:-}" = --skip-label ]; then
    ctest_args=(-LE "$2")
    shift 2
  fi
  own_build_folder "$dir"
  cmake -S . -B "$dir" -G Ninja -DCD64_WERROR=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure ${ctest_args[@]+"${ctest_args[@]}"}
}

build_and_test build -DCMAKE_BUILD_TYPE=RelWithDebInfo
scripts/memcheck.sh build
build_and_test build-release -DCMAKE_BUILD_TYPE=Release
# The sweeps of hundreds of whole runs (label `long`) run in the two builds
# above; under the sanitizers each process start costs ten times as much.
build_and_test build-asan --skip-label long -DCMAKE_BUILD_TYPE=Debug -DCD64_SANITIZE=address,undefined \
  -DCD64_BUILD_BENCH=OFF

scripts/test-package.sh
