#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A short real session against the simulated CD64, once over the Comms Link
# card (cd64) and once over the parallel port (cd64-lpt): builds both and
# cd64-sim, makes a device, then saves and restores SRAM and a mempak, dumps
# the cartridge, runs it, and loads the dumped ROM with an IPS and an APS
# patch applied on the way and starts it. Then the dump workflow with
# cd64-rom: dump, verify the dump, ask info which save switch the cartridge
# needs, and back the save up with it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/build-folder.sh
. scripts/quiet-step.sh

# The set-up, a line a step: what the tools print is shown only when one fails.
quiet_step "Checking the packages the build needs" scripts/install-deps.sh
own_build_folder build
# The settings of scripts/test.sh's first build, so that the tests build on
# what is built here instead of building it again.
quiet_step "Configuring build/" cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCD64_WERROR=ON
quiet_step "Building cd64, cd64-lpt, cd64-sim, cd64-rom and the completion" \
  cmake --build build -j "$(nproc)" --target cd64 cd64-lpt cd64-sim cd64-rom completion

sim=build/sim/cd64-sim
rm -rf demo
mkdir -p demo

step() { printf '\n\033[1m$ %s\033[0m\n' "$*"; "$@"; }
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 24 & 255)))"; }

# Two small patches for a dumped ROM: an IPS one with a literal record and a
# run, and an APS one made for this very ROM (its identification, CRC, size).
make_patches() {
  local rom=$1 files=$2
  rom_bytes() { dd if="$rom" bs=1 skip=$(($1)) count="$2" status=none; }
  printf 'PATCH\x00\x10\x00\x00\x04CD64\x00\x20\x00\x00\x00\x00\x10\xAAEOF' > "$files/demo.ips"
  {
    printf 'APS10\x01\x00'
    printf '%-50s' 'cd64 demo patch'
    printf '\x01'
    rom_bytes 0x3C 3
    rom_bytes 0x10 8
    printf '\x00\x00\x00\x00\x00'
    le32 "$(stat -c %s "$rom")"
    le32 0x3000; printf '\x04APS!'
  } > "$files/demo.aps"
}

# One session of a build with a device of its own.
session() {
  local tool=$1 name=$2
  local device=demo/$name/device files=demo/$name/files
  mkdir -p "$files"
  $sim init "$device" >/dev/null
  export CD64_IO=sim:$device
  printf '\n\033[1m=== %s: CD64_IO=%s\033[0m\n' "$tool" "$CD64_IO"

  step "build/src/$tool" -savesram "$files/game.sra"
  step "build/src/$tool" -loadsram "$files/game.sra"
  step "build/src/$tool" -savemem2 "$files/pak2.mpk"
  step "build/src/$tool" -loadmem2 "$files/pak2.mpk"
  step "build/src/$tool" -dumpcart "$files/cart.z64"
  step "build/src/$tool" -runcart
  make_patches "$files/cart.z64" "$files"
  step "build/src/$tool" -loadrom "$files/cart.z64" "$files/demo.ips" "$files/demo.aps"

  printf '\n\033[1mBytes where the ROM in the device differs from the dumped cartridge:\033[0m %s\n' \
    "$(cmp -l "$files/cart.z64" "$device/rom.bin" | wc -l)"
  step $sim show "$device"
}

# The workflow of a cartridge owner. The sample cartridge is nobody's game,
# so a catalogue of one entry, made for it here, stands in for Debian's: it
# knows the dump's MD5 and that the cartridge keeps a 4 Kbit EEPROM.
dump_workflow() {
  local device=demo/workflow/device files=demo/workflow/files
  mkdir -p "$files"
  $sim init "$device" >/dev/null
  export CD64_IO=sim:$device
  printf '\n\033[1m=== the dump workflow with cd64-rom: CD64_IO=%s\033[0m\n' "$CD64_IO"
  step build/src/cd64 -dumpcart "$files/game.z64"
  step env CD64_ROM_CATALOG="$files/none.ini" build/rom/cd64-rom verify "$files/game.z64"
  {
    printf '[%s]\n' "$(md5sum "$files/game.z64" | cut -d' ' -f1 | tr a-f A-F)"
    printf 'GoodName=CD64 Sample Cart (U) [!]\nSaveType=Eeprom 4KB\nMempak=No\n'
  } > "$files/catalogue.ini"
  export CD64_ROM_CATALOG=$files/catalogue.ini
  step build/rom/cd64-rom verify "$files/game.z64"
  step build/rom/cd64-rom info "$files/game.z64"
  step build/src/cd64 -saveeep "$files/game.eep"
  step build/rom/cd64-rom convert --to n64 "$files/game.z64" "$files/game.n64"
  step build/rom/cd64-rom info "$files/game.n64"
  unset CD64_ROM_CATALOG
}

session cd64 card
session cd64-lpt parallel-port
dump_workflow

# cd64-backup: the sample cartridge backed up with its EEPROM into a library,
# a second backup that finds the save unchanged, then the game "played" (its
# EEPROM changed) and the backed-up version restored and read back.
backup_workflow() {
  local device=demo/backup/device library=demo/backup/N64
  cmake --build build -j "$(nproc)" --target cd64-backup >/dev/null
  mkdir -p demo/backup
  $sim init "$device" >/dev/null
  export CD64_IO=sim:$device
  printf '\n\033[1m=== cd64-backup: CD64_IO=%s\033[0m\n' "$CD64_IO"
  head -c 2048 /dev/urandom > "$device/eeprom.bin"
  step build/backup/cd64-backup save --library "$library" --catalog demo/backup/none.ini --save eeprom16k
  step build/backup/cd64-backup save --library "$library" --catalog demo/backup/none.ini --save eeprom16k
  head -c 2048 /dev/zero > "$device/eeprom.bin"
  sleep 1
  step build/backup/cd64-backup restore CD64 --library "$library"
  step build/backup/cd64-backup list --library "$library"
  step build/backup/cd64-backup check --library "$library"
}
backup_workflow
