#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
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
# cd64-rom: zlib's CRC-32, OpenSSL's digests, inih for the ROM catalogue,
# pugixml for DAT files, and the catalogue Debian packages, which a test reads.
[ -e /usr/include/zlib.h ] || packages+=(zlib1g-dev)
[ -e /usr/include/openssl/evp.h ] || packages+=(libssl-dev)
[ -e /usr/include/ini.h ] || packages+=(libinih-dev)
# cd64-backup: its manifests and summaries in JSON.
[ -e /usr/include/nlohmann/json.hpp ] || packages+=(nlohmann-json3-dev)
[ -e /usr/share/games/mupen64plus/mupen64plus.ini ] || packages+=(mupen64plus-data)
[ -e /usr/include/pugixml.hpp ] || packages+=(libpugixml-dev)
command -v pkg-config >/dev/null || packages+=(pkg-config)
# The tests render the manual pages as a user's man would.
command -v man >/dev/null || packages+=(man-db)
command -v groff >/dev/null || packages+=(groff-base)
# The completion tests complete lines in bash with bash-completion loaded.
[ -e /usr/share/bash-completion/bash_completion ] || packages+=(bash-completion)
# scripts/memcheck.sh, which scripts/test.sh runs.
command -v valgrind >/dev/null || packages+=(valgrind)

. "$(dirname "$0")/debian-packages.sh"
install_debian_packages ${packages[@]+"${packages[@]}"}
