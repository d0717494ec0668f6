#!/usr/bin/env bash
# Makes sure this machine has what the build and the tests need, installing
# Debian's packages where something is missing (as root, or through sudo).
set -euo pipefail

packages=()
command -v cmake >/dev/null || packages+=(cmake)
command -v ninja >/dev/null || packages+=(ninja-build)
command -v g++ >/dev/null || packages+=(g++)
[ -e /usr/include/gtest/gtest.h ] || packages+=(libgtest-dev)
[ -e /usr/include/gmock/gmock.h ] || packages+=(libgmock-dev)
[ -e /usr/include/benchmark/benchmark.h ] || packages+=(libbenchmark-dev)
# The tests render the manual pages as a user's man would.
command -v man >/dev/null || packages+=(man-db)
command -v groff >/dev/null || packages+=(groff-base)
# scripts/memcheck.sh, which scripts/test.sh runs.
command -v valgrind >/dev/null || packages+=(valgrind)

if [ "${#packages[@]}" -gt 0 ]; then
  echo "installing: ${packages[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${packages[@]}"
fi
