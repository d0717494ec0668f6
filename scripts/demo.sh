#!/usr/bin/env bash
# A short real session against the simulated CD64: builds cd64 and cd64-sim,
# makes a device in demo/device, then saves and restores SRAM and a mempak,
# dumps the cartridge, runs it, and loads the dumped ROM with an IPS and an
# APS patch applied on the way and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target cd64 cd64-sim

cd64=build/src/cd64
sim=build/sim/cd64-sim
rm -rf demo
mkdir -p demo/files
$sim init demo/device
export CD64_IO=sim:demo/device

step() { printf '\n\033[1m$ %s\033[0m\n' "$*"; "$@"; }

step $cd64 -savesram demo/files/game.sra
step $cd64 -loadsram demo/files/game.sra
step $cd64 -savemem2 demo/files/pak2.mpk
step $cd64 -loadmem2 demo/files/pak2.mpk
step $cd64 -dumpcart demo/files/cart.z64
step $cd64 -runcart

# Two small patches for the dumped ROM: an IPS one with a literal record and a
# run, and an APS one made for this very ROM (its identification, CRC, size).
rom=demo/files/cart.z64
rom_bytes() { dd if="$rom" bs=1 skip=$(($1)) count="$2" status=none; }
size=$(stat -c %s "$rom")
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 24 & 255)))"; }

printf 'PATCH\x00\x10\x00\x00\x04CD64\x00\x20\x00\x00\x00\x00\x10\xAAEOF' > demo/files/demo.ips
{
  printf 'APS10\x01\x00'
  printf '%-50s' 'cd64 demo patch'
  printf '\x01'
  rom_bytes 0x3C 3
  rom_bytes 0x10 8
  printf '\x00\x00\x00\x00\x00'
  le32 "$size"
  le32 0x3000; printf '\x04APS!'
} > demo/files/demo.aps

step $cd64 -loadrom "$rom" demo/files/demo.ips demo/files/demo.aps

printf '\n\033[1mBytes where the ROM in the device differs from the dumped cartridge:\033[0m %s\n' \
  "$(cmp -l "$rom" demo/device/rom.bin | wc -l)"
step $sim show demo/device
