#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Valgrind's memcheck over one run of every command of both builds, against
# the simulated CD64 in-process (CD64_IO=sim:DIR), and over their failing
# ends (the device's refusal, a checksum error, a time-out, a refused file,
# a refused switch). Any invalid access, use of an undefined value or leak
# fails the run. Usage: scripts/memcheck.sh [BUILD_DIR] (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
command -v valgrind >/dev/null || {
  echo "memcheck: valgrind is not installed (Debian: valgrind)" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
device=$scratch/device
"$build/sim/cd64-sim" init "$device" --cart-bytes 65536 >/dev/null
printf 'save%.0s' $(seq 512) >"$scratch/game.sav"
printf 'rom!%.0s' $(seq 4096) >"$scratch/game.z64"
printf 'PATCH\x00\x10\x00\x00\x03abcEOF' >"$scratch/fix.ips"

failures=0
runs=0
# memcheck WHAT FAULTS ARGS...: one run, its faults script FAULTS.
memcheck() {
  local what=$1 faults=$2 program
  shift 2
  for program in cd64 cd64-lpt; do
    printf '%s' "$faults" >"$device/faults"
    rm -f "$scratch"/out.*
    runs=$((runs + 1))
    # The program's own status is not memcheck's concern; what it reports is.
    CD64_IO="sim:$device" valgrind --quiet --leak-check=full \
      --show-leak-kinds=definite,indirect,possible --log-file="$scratch/valgrind.log" \
      "$build/src/$program" "$@" >/dev/null 2>&1 || true
    if [ -s "$scratch/valgrind.log" ]; then
      echo "memcheck: $program $what:" >&2
      cat "$scratch/valgrind.log" >&2
      failures=$((failures + 1))
    fi
  done
}

memcheck "no arguments" ""
memcheck "--help" "" --help
memcheck "--version" "" --version
memcheck "an invalid switch" "" -loadsam "$scratch/game.sav"
memcheck "-loadmem2" "" -loadmem2 "$scratch/game.sav"
memcheck "-savemem" "" -savemem "$scratch/out.mpk"
memcheck "-loadeep" "" -loadeep "$scratch/game.sav"
memcheck "-saveeep" "" -saveeep "$scratch/out.eep"
memcheck "-loadsram" "" -loadsram "$scratch/game.sav"
memcheck "-s -savesram" "" -s -savesram "$scratch/out.sra"
memcheck "-loadflash" "" -loadflash "$scratch/game.sav"
memcheck "-saveflash" "" -saveflash "$scratch/out.fla"
memcheck "-loadrom with a patch" "" -loadrom "$scratch/game.z64" "$scratch/fix.ips"
memcheck "-t -loadrom" "" -t -loadrom "$scratch/game.z64"
memcheck "-loadboot" "" -loadboot "$scratch/game.z64"
memcheck "-dumpcart" "" -dumpcart "$scratch/out.bin"
memcheck "-runrom" "" -runrom
memcheck "-runcart" "" -runcart
memcheck "a refusal by the device" "refuse
" -savesram "$scratch/out.sra"
memcheck "a checksum error" "download-checksum-add 1
" -savesram "$scratch/out.sra"
memcheck "a time-out" "stop-after 30
" -saveeep "$scratch/out.eep"
memcheck "a missing file" "" -loadsram "$scratch/none.sav"
memcheck "a refused patch" "" -loadrom "$scratch/game.z64" "$scratch/game.sav"

# cd64-backup: a save, a restore, list and check; the transfer tool it runs
# is not traced (its own runs are above).
backup_memcheck() {
  local what=$1
  shift
  runs=$((runs + 1))
  CD64_IO="sim:$device" valgrind --quiet --leak-check=full \
    --show-leak-kinds=definite,indirect,possible --log-file="$scratch/valgrind.log" \
    "$build/backup/cd64-backup" "$@" --library "$scratch/N64" >/dev/null 2>&1 || true
  if [ -s "$scratch/valgrind.log" ]; then
    echo "memcheck: cd64-backup $what:" >&2
    cat "$scratch/valgrind.log" >&2
    failures=$((failures + 1))
  fi
}
if [ -x "$build/backup/cd64-backup" ]; then
  printf '' >"$device/faults"
  backup_memcheck "save" save --save sram --paks 1
  backup_memcheck "restore" restore CD64
  backup_memcheck "list" list --json
  backup_memcheck "check" check
fi

# cd64-save: info, a convert, and a controller pak listed and repaired; the
# pak is formatted, then its index table's copy is set apart from the table,
# so that the repair has work to do.
save_memcheck() {
  local what=$1
  shift
  runs=$((runs + 1))
  valgrind --quiet --leak-check=full \
    --show-leak-kinds=definite,indirect,possible --log-file="$scratch/valgrind.log" \
    "$build/save/cd64-save" "$@" >/dev/null 2>&1 || true
  if [ -s "$scratch/valgrind.log" ]; then
    echo "memcheck: cd64-save $what:" >&2
    cat "$scratch/valgrind.log" >&2
    failures=$((failures + 1))
  fi
}
if [ -x "$build/save/cd64-save" ]; then
  printf 'sram%.0s' $(seq 8192) >"$scratch/game.sra"
  head -c 32768 /dev/zero >"$scratch/pak.mpk"
  "$build/save/cd64-save" pak format "$scratch/pak.mpk" >/dev/null
  printf '\x55' | dd of="$scratch/pak.mpk" bs=1 seek=$((0x105)) conv=notrunc 2>/dev/null
  save_memcheck "info" info "$scratch/game.sra" "$scratch/game.sav"
  save_memcheck "info --json" info --json "$scratch/game.sra" "$scratch/pak.mpk"
  save_memcheck "convert" convert --from cart --to mupen64plus "$scratch/game.sra" \
    "$scratch/out.sra"
  save_memcheck "pak list" pak list "$scratch/pak.mpk"
  save_memcheck "pak check --repair" pak check --repair "$scratch/pak.mpk"
fi

if [ "$failures" -gt 0 ]; then
  echo "memcheck: $failures of $runs runs failed" >&2
  exit 1
fi
echo "memcheck: $runs runs, no leak, no invalid access"
