#!/usr/bin/env bash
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

build_and_test() {
  local dir=$1
  shift
  own_build_folder "$dir"
  cmake -S . -B "$dir" -G Ninja -DCD64_WERROR=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure
}

build_and_test build -DCMAKE_BUILD_TYPE=RelWithDebInfo
scripts/memcheck.sh build
build_and_test build-release -DCMAKE_BUILD_TYPE=Release
build_and_test build-asan -DCMAKE_BUILD_TYPE=Debug -DCD64_SANITIZE=address,undefined \
  -DCD64_BUILD_BENCH=OFF

scripts/test-package.sh
