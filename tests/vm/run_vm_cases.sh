#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The parallel-port drivers and the privilege drop on a real kernel: cd64-lpt
# and cd64 run inside a QEMU guest with Debian's stock kernel, whose ISA
# parallel port at 0x378 reaches, through qemu_port_bridge.so, one
# `cd64-sim serve` per case on this machine.
#
#   tests/vm/run_vm_cases.sh BUILD_DIR [CONFIG...]
#
# One guest boot per configuration (the driver, and parport_pc's IRQ) runs
# every case of the table below; the guest sends back each case's status,
# output and saved file over the serial console between @@ markers. Each
# case is also run here against a copy of its device folder with
# CD64_IO=sim:, the reference: the guest's output, status and device log
# must be the reference's, its wire transcript the same byte for byte (a
# data write QEMU did not pass on shows as '--' where the lines held that
# byte), and its files the device's.
#
# CD64_VM_LONG=1 adds the cases marked long (a time-out: minutes).
# CD64_VM_CACHE keeps the kernel (default ~/.cache/cd64-vm); CD64_VM_ACCEL
# chooses QEMU's accelerator (default tcg: KVM is used only when asked for).
set -euo pipefail

build=$(realpath "$1")
shift
here=$(cd "$(dirname "$0")" && pwd)
cache=${CD64_VM_CACHE:-${HOME:-/root}/.cache/cd64-vm}
accel=${CD64_VM_ACCEL:-tcg}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/cd64-vm.XXXXXX")
keep=${CD64_VM_KEEP:-}
cleanup() {
  local pids
  pids=$(jobs -p)
  [ -z "$pids" ] || kill $pids 2>/dev/null || true
  wait 2>/dev/null || true
  if [ -n "$keep" ]; then echo "scratch kept in $scratch"; else rm -rf "$scratch"; fi
}
trap cleanup EXIT

sim=$build/sim/cd64-sim
programs=("$build/src/cd64" "$build/src/cd64-lpt" "$sim" "$build/tests/vm/guest_port_tool")
bridge=$build/tests/vm/qemu_port_bridge.so

# The boot configurations: name, parport_pc's parameters, the driver the
# cases marked @ use, the faults every device of that boot adds. The port is
# named (io=0x378): left to itself parport_pc would take the second port,
# through which the guest tells the bridge which case is on, as parport0.
configs_table=$(
  cat <<'EOF'
direct|io=0x378 irq=7|direct|
ppdev|io=0x378 irq=7|ppdev|irq-enable-bit
ppdev-irq-none|io=0x378 irq=none|ppdev|
EOF
)

# The cases. configs: "all" or the boots that run it. user: root, player
# (uid 1000) or printer (uid 1001, in the group lp). program: cd64-lpt or
# cd64, "+suid" for a copy installed set-user-ID root. io: @ for the boot's
# driver, or CD64_IO as written. faults: lines added to the device's faults
# file, ';' between them. command: in a fresh folder holding sram.img (32,768
# bytes), rom.img (64 KiB) and secret (100 bytes, root's alone, mode 0600).
# checks, each a word:
#   ref            output, status, device log, transcript and the file named
#                  save (or its absence) as the reference run
#   save=FILE      the saved file is FILE of the device folder after the run
#   memory=FILE:IN the device's FILE is the input IN
#   kept=FILE      the device's FILE is as it was before the run
#   status=N       exits with N
#   says=TEXT      a line of the output begins with TEXT (~ for a space)
#   owner=UID      the saved file belongs to UID
#   nosave         no file named save, and no temporary .cd64-*, was left
#   claimable      afterwards a second program claims /dev/parport0 at once
#   unplugged      the port is not handed to the device, as the program is
#                  refused before it may use it (its accesses are not judged)
#   long           run only with CD64_VM_LONG=1: minutes under emulation
# before, during: guest shell run before the program starts and while it
# runs ($pid, the folder $w); after: once it has ended. A signal is sent
# seconds after the start, which finds the program waiting for a device that
# stopped (stop-after) in the middle of its download: its output goes to a
# file, so it cannot be watched for.
cases_table=$(
  cat <<'EOF'
saveeep|all|root|cd64-lpt|@||-saveeep save|ref save=eeprom.bin claimable
loadsram|all|root|cd64-lpt|@||-loadsram sram.img|ref memory=sram.bin:sram.img
loadrom|all|root|cd64-lpt|@||-t -loadrom rom.img|ref memory=rom.bin:rom.img
runcart|all|root|cd64-lpt|@||-runcart|ref
slow-save|all|root|cd64-lpt|@|slow-reject byte 5 2|-s -saveeep save|ref save=eeprom.bin
refused|all|root|cd64-lpt|@|refuse|-savesram save|ref status=1 kept=sram.bin
sigint|all|root|cd64-lpt|@|stop-after 300|-savesram save|status=130 nosave claimable||sleep 3; kill -INT $pid
sigterm|all|root|cd64-lpt|@|stop-after 300|-savemem save|status=143 nosave claimable||sleep 3; kill -TERM $pid
time-out|ppdev|root|cd64-lpt|@|stop-after 300|-savesram save|ref claimable long
held|ppdev ppdev-irq-none|root|cd64-lpt|@||-saveeep save|unplugged status=1 nosave says=Another~driver~is~using~the~port|guest_port_tool hold /dev/parport0 >$w.hold & holder=$!; wait_for held $w.hold||kill $holder; wait $holder
lp-ppdev|ppdev ppdev-irq-none|printer|cd64-lpt|@||-saveeep save|ref save=eeprom.bin owner=1001
lp-direct|ppdev|printer|cd64-lpt|direct||-saveeep save|unplugged status=1 nosave says=Could~not~get~access~to~I/O~port says=Port~access~needs~root~or~the~CAP_SYS_RAWIO~capability
suid-direct|direct|player|cd64-lpt+suid|direct||-saveeep save|ref save=eeprom.bin owner=1000
suid-direct-secret|direct|player|cd64-lpt+suid|direct||-loadsram secret|status=1 says=Could~not~open~secret kept=sram.bin
suid-ppdev|direct|player|cd64-lpt+suid|ppdev||-saveeep save|unplugged status=1 nosave says=Could~not~open~the~parallel~port~/dev/parport0:~Permission~denied
suid-sim|direct|player|cd64+suid|sim:dev||-saveeep save|status=0 owner=1000|cd64-sim init $w/dev >/dev/null && chown -R player $w/dev
suid-sim-secret|direct|player|cd64+suid|sim:dev||-loadsram secret|status=1 says=Could~not~open~secret|cd64-sim init $w/dev >/dev/null && chown -R player $w/dev
suid-socket|direct|player|cd64+suid|socket:s.sock||-saveeep save|status=0 owner=1000|cd64-sim init $w/dev >/dev/null && chown -R player $w/dev && su -s /bin/sh player -c "cd $w && exec cd64-sim serve dev s.sock --once" & wait_for_file $w/s.sock
suid-socket-secret|direct|player|cd64+suid|socket:s.sock||-loadsram secret|status=1 says=Could~not~open~secret|cd64-sim init $w/dev >/dev/null && chown -R player $w/dev && su -s /bin/sh player -c "cd $w && exec cd64-sim serve dev s.sock --once" & wait_for_file $w/s.sock
EOF
)

mkdir -p "$cache"
kernel_dir=$cache/kernel
if [ ! -e "$kernel_dir/done" ]; then
  package=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-[0-9]/ {print $2; exit}')
  [ -n "$package" ] || { echo "no kernel package named by linux-image-amd64"; exit 1; }
  rm -rf "$kernel_dir"
  mkdir -p "$kernel_dir"
  (cd "$kernel_dir" && apt-get download "$package" >/dev/null 2>&1 ||
    { echo "apt-get download $package failed"; exit 1; })
  dpkg-deb -x "$kernel_dir"/*.deb "$kernel_dir/root"
  rm -f "$kernel_dir"/*.deb
  touch "$kernel_dir/done"
fi
vmlinuz=$(ls "$kernel_dir"/root/boot/vmlinuz-* | head -n1)
modules=$(ls -d "$kernel_dir"/root/lib/modules/* | head -n1)/kernel/drivers

# The guest's file system, common to every boot: busybox, the programs and
# the libraries they load, the three modules, users and inputs.
stage=$scratch/stage
mkdir -p "$stage"/{bin,dev,proc,sys,tmp,w,etc,lib/cd64}
cp /bin/busybox "$stage/bin/busybox"
for applet in $(busybox --list); do
  [ -e "$stage/bin/$applet" ] || ln -s busybox "$stage/bin/$applet"
done
for program in "${programs[@]}"; do
  cp "$program" "$stage/bin/"
  strip "$stage/bin/$(basename "$program")" 2>/dev/null || true
  for library in $(ldd "$program" | awk '$3 ~ /^\// {print $3} $1 ~ /^\// {print $1}'); do
    mkdir -p "$stage$(dirname "$library")"
    cp -L "$library" "$stage$library"
  done
done
for suid in cd64 cd64-lpt; do
  cp "$stage/bin/$suid" "$stage/bin/$suid+suid"
  chmod 4755 "$stage/bin/$suid+suid"
done
cp "$modules/parport/parport.ko" "$modules/parport/parport_pc.ko" "$modules/char/ppdev.ko" \
  "$stage/lib/cd64/"
cat >"$stage/etc/passwd" <<'EOF'
root:x:0:0:root:/root:/bin/sh
player:x:1000:1000:player:/w:/bin/sh
printer:x:1001:1001:printer:/w:/bin/sh
EOF
cat >"$stage/etc/group" <<'EOF'
root:x:0:
lp:x:7:printer
player:x:1000:
printer:x:1001:
EOF
echo /bin/sh >"$stage/etc/shells"
inputs=$scratch/inputs
mkdir -p "$inputs"
head -c 32768 /dev/urandom >"$inputs/sram.img"
head -c 65536 /dev/urandom >"$inputs/rom.img"
head -c 100 /dev/urandom >"$inputs/secret"

failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# The device of one case, as the guest's run and the reference run find it.
make_device() {
  local dir=$1
  "$sim" init "$dir" >/dev/null
  head -c 2048 /dev/urandom >"$dir/eeprom.bin"
  head -c 32768 /dev/urandom >"$dir/sram.bin"
  head -c 32768 /dev/urandom >"$dir/mempak1.bin"
}
write_faults() {
  local dir=$1 faults=$2
  {
    echo "transcript"
    # QEMU's port: the direct driver's ECR write never arrives, so the
    # device's ECR is in PS/2 mode already.
    echo "ecr 35"
    tr ';' '\n' <<<"$faults"
  } >"$dir/faults"
}

# The guest's commands for one case.
guest_case() {
  local n=$1 user=$2 program=$3 io=$4 command=$5 attach=$6 before=$7 during=$8 after=$9
  local w=/w/$n
  # A signal is for the program itself, so the one that is timed is not.
  local timed="time -o $w.time -f '%e %U %S' "
  [ -z "$during" ] || timed="exec guest_port_tool run "
  local run="cd $w && export CD64_IO='$io' && $timed/bin/$program $command"
  echo "w=$w; mkdir -p $w && cp /inputs/* $w/ && chown -R $user $w && chown 0:0 $w/secret && chmod 0600 $w/secret"
  [ "$attach" = no ] || echo "guest_port_tool attach $n"
  [ -z "$before" ] || echo "$before"
  if [ "$user" = root ]; then
    echo "sh -c \"$run\" >$w.out 2>&1 &"
  else
    echo "su -s /bin/sh $user -c \"$run\" >$w.out 2>&1 &"
  fi
  echo "pid=\$!"
  [ -z "$during" ] || echo "$during"
  echo "wait \$pid; st=\$?"
  [ -z "$after" ] || echo "$after"
  [ "$attach" = no ] || echo "guest_port_tool detach"
  cat <<EOF
echo "@@$n status \$st"
echo "@@$n claimable \$(guest_port_tool claim /dev/parport0 >/dev/null 2>&1 && echo yes || echo no)"
echo "@@$n temporaries \$(ls -a $w | grep -c '^\.cd64-')"
echo "@@$n out"; base64 $w.out; echo "@@$n end"
if [ -e $w/save ]; then
  echo "@@$n owner \$(stat -c %u $w/save)"
  echo "@@$n file"; base64 $w/save; echo "@@$n end"
fi
[ -e $w.time ] && echo "@@$n time \$(tail -n1 $w.time)"
EOF
}

# The text between "@@N what" and "@@N end", decoded.
console_block() {
  awk -v start="@@$2 $3" -v stop="@@$2 end" '
    $0 == stop && inside { exit }
    inside { print }
    $0 == start { inside = 1 }' "$1" | base64 -d
}
console_value() {
  awk -v key="@@$2 $3" 'index($0, key " ") == 1 { print substr($0, length(key) + 2); exit }' "$1"
}

# The guest's transcript against the reference's: every cycle alike, but
# where QEMU did not pass a data write on, which the guest's shows as '--'
# and the reference's as the byte the lines already held.
same_cycles() {
  awk '
    NR == FNR { ref[FNR] = $0; count = FNR; next }
    {
      split(ref[FNR], r, " ")
      if ($1 != r[1] || $3 != r[3] || ($2 != r[2] && !($2 == "--" && (r[2] == held || r[2] == "--")))) {
        printf "cycle %d: guest %s, reference %s (lines held %s)\n", FNR, $0, ref[FNR], held
        bad = 1; exit
      }
      if (r[2] != "--") held = r[2]
    }
    END { if (!bad && FNR != count) { printf "%d cycles, reference %d\n", FNR, count; bad = 1 } exit bad }
  ' held=FF "$2" "$1"
}

check_case() {
  local console=$1 n=$2 name=$3 dev=$4 ref=$5 checks=$6
  local result=$dev.result
  mkdir -p "$result"
  if grep -q '^violation: \|^device failure: ' "$dev/device.log" 2>/dev/null; then
    fail "$name: $(grep '^violation: \|^device failure: ' "$dev/device.log")"
  fi
  local status
  status=$(console_value "$console" "$n" status)
  if [ -z "$status" ]; then
    fail "$name: the guest sent no result"
    return
  fi
  console_block "$console" "$n" out >"$result/out"
  [ -z "$(console_value "$console" "$n" owner)" ] || console_block "$console" "$n" file >"$result/save"
  local check
  for check in $checks; do
    case $check in
    ref)
      [ "$status" = "$(cat "$ref/status")" ] || fail "$name: status $status, reference $(cat "$ref/status")"
      cmp -s "$result/out" "$ref/out" || fail "$name: output differs from the reference:
$(diff "$ref/out" "$result/out" | head -20)"
      if [ -e "$ref/run/save" ]; then
        cmp -s "$result/save" "$ref/run/save" || fail "$name: the file named save is not the reference's"
      else
        [ ! -e "$result/save" ] || fail "$name: a file named save was left, as the reference left none"
      fi
      cmp -s "$dev/device.log" "$ref/dev/device.log" || fail "$name: device log differs:
$(diff "$ref/dev/device.log" "$dev/device.log" | head -10)"
      if [ -e "$ref/dev/wire.log" ]; then
        local why
        why=$(same_cycles "$dev/wire.log" "$ref/dev/wire.log") || fail "$name: wire: $why"
      fi
      ;;
    save=*)
      cmp -s "$result/save" "$dev/${check#save=}" || fail "$name: the saved file is not the device's ${check#save=}"
      ;;
    memory=*)
      local file=${check#memory=}
      cmp -s "$dev/${file%%:*}" "$inputs/${file#*:}" || fail "$name: the device's ${file%%:*} is not ${file#*:}"
      ;;
    status=*) [ "$status" = "${check#status=}" ] || fail "$name: status $status, expected ${check#status=}" ;;
    says=*)
      local line=${check#says=}
      line=${line//\~/ }
      awk -v text="$line" 'index($0, text) == 1 { found = 1 } END { exit !found }' "$result/out" ||
        fail "$name: no line beginning '$line' in:
$(cat "$result/out")"
      ;;
    kept=*)
      cmp -s "$dev/${check#kept=}" "$dev.before/${check#kept=}" || fail "$name: the device's ${check#kept=} changed"
      ;;
    unplugged | long) ;;
    owner=*) [ "$(console_value "$console" "$n" owner)" = "${check#owner=}" ] || fail "$name: the save belongs to $(console_value "$console" "$n" owner), not ${check#owner=}" ;;
    nosave)
      [ ! -e "$result/save" ] || fail "$name: a file named save was left"
      [ "$(console_value "$console" "$n" temporaries)" = 0 ] || fail "$name: a temporary .cd64-* was left"
      ;;
    claimable) [ "$(console_value "$console" "$n" claimable)" = yes ] || fail "$name: the port could not be claimed afterwards" ;;
    *) fail "$name: unknown check $check" ;;
    esac
  done
  echo "$name: status $status, $(console_value "$console" "$n" time) (s real, user, sys)"
}

run_config() {
  local config=$1 params=$2 driver=$3 config_faults=$4
  local dir=$scratch/$config
  mkdir -p "$dir/sockets"
  local init=$dir/init
  {
    cat <<EOF
#!/bin/sh
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
insmod /lib/cd64/parport.ko
insmod /lib/cd64/parport_pc.ko $params
insmod /lib/cd64/ppdev.ko
chgrp lp /dev/parport0 && chmod 0660 /dev/parport0
chmod 1777 /w /tmp
wait_for() { # TEXT [FILE]: until FILE (the program's output) holds TEXT
  while ! grep -q "\$1" "\${2:-\$w.out}" 2>/dev/null; do sleep 0.1; done
}
wait_for_file() {
  while [ ! -e "\$1" ]; do sleep 0.1; done
}
echo "@@boot \$(cat /proc/sys/dev/parport/parport0/base-addr) \$(cat /proc/sys/dev/parport/parport0/modes) irq \$(cat /proc/sys/dev/parport/parport0/irq)"
EOF
  } >"$init"
  local n=0 line name configs user program io faults command checks before during after
  declare -A names devices refs checklist
  while IFS='|' read -r name configs user program io faults command checks before during after; do
    [ -n "$name" ] || continue
    [ "$configs" = all ] || [[ " $configs " == *" $config "* ]] || continue
    if [[ " $checks " == *" long "* ]] && [ -z "${CD64_VM_LONG:-}" ]; then
      echo "$config/$name: skipped: its 8,000,000 status reads take minutes through the emulated port (CD64_VM_LONG=1 runs it)"
      continue
    fi
    n=$((n + 1))
    io=${io// /}
    [ "$io" != @ ] || io=$driver
    local attach=no
    case $io in direct | ppdev*) attach=yes ;; esac
    [[ " $checks " != *" unplugged "* ]] || attach=no
    local dev=$dir/dev.$n ref=$dir/ref.$n
    make_device "$dev"
    mkdir -p "$ref/run"
    cp -a "$dev" "$ref/dev"
    cp "$inputs"/* "$ref/run/"
    # The reference's port neither drops writes nor keeps the IRQ bit.
    write_faults "$ref/dev" "$faults"
    local port_faults=$config_faults
    [ "$attach" = no ] || port_faults+=";dropped-data-writes FF"
    write_faults "$dev" "$faults;$port_faults"
    cp -a "$dev" "$dev.before"
    local host_program=${program%+suid}
    if [ "$attach" = yes ]; then
      (cd "$ref/run" && CD64_IO=sim:"$ref/dev" "$build/src/$host_program" $command >"$ref/out" 2>&1
        echo $? >"$ref/status") || true
      "$sim" serve "$dev" "$dir/sockets/$n.sock" --once >"$dir/serve.$n.log" 2>&1 &
    fi
    names[$n]=$name
    devices[$n]=$dev
    refs[$n]=$ref
    checklist[$n]=$checks
    local as=$user
    [ "$user" != root ] || as=root
    guest_case "$n" "$as" "$program" "$io" "$command" "$attach" "$before" "$during" "$after" >>"$init"
  done <<<"$cases_table"
  echo "poweroff -f" >>"$init"
  chmod 755 "$init"

  cp -a "$stage" "$dir/root"
  cp "$init" "$dir/root/init"
  mkdir -p "$dir/root/inputs"
  cp "$inputs"/* "$dir/root/inputs/"
  chmod 0600 "$dir/root/inputs/secret"
  (cd "$dir/root" && find . | cpio -o -H newc --quiet | gzip -1) >"$dir/initrd.gz"

  : >"$dir/port" >"$dir/marker"
  local started=$SECONDS
  env LD_PRELOAD="$bridge" CD64_VM_PORT="$dir/port" CD64_VM_MARKER="$dir/marker" \
    CD64_VM_SOCKETS="$dir/sockets" CD64_VM_STATS="$dir/stats" \
    timeout 420 qemu-system-x86_64 -accel "$accel" -m 256 -nodefaults -display none -no-reboot \
    -serial "file:$dir/console.raw" \
    -kernel "$vmlinuz" -initrd "$dir/initrd.gz" \
    -append "console=ttyS0 quiet loglevel=3 panic=-1 rdinit=/init" \
    -chardev parallel,id=p0,path="$dir/port" -device isa-parallel,chardev=p0,iobase=0x378,irq=7 \
    -chardev parallel,id=p1,path="$dir/marker" -device isa-parallel,chardev=p1,iobase=0x2e0,irq=5 \
    >"$dir/qemu.log" 2>&1 || fail "$config: qemu ended with status $? ($(tail -n3 "$dir/qemu.log"))"
  tr -d '\r' <"$dir/console.raw" >"$dir/console"
  echo "== $config: booted in $((SECONDS - started)) s: $(grep '^@@boot' "$dir/console" || echo 'no boot line')"
  local i
  for ((i = 1; i <= n; ++i)); do
    check_case "$dir/console" "$i" "$config/${names[$i]}" "${devices[$i]}" "${refs[$i]}" "${checklist[$i]}"
  done
  [ ! -s "$dir/stats" ] || sed "s/^/$config stats: /" "$dir/stats"
  # The 64 KiB ROM: what reached the device, what QEMU asked of ppdev for
  # it, and the guest's CPU time (user + system) for the whole run.
  for ((i = 1; i <= n; ++i)); do
    [ "${names[$i]}" = loadrom ] || continue
    local stats times
    stats=$(awk -v n="$i" '$1 == n' "$dir/stats" 2>/dev/null)
    times=$(console_value "$dir/console" "$i" time)
    [ -n "$stats" ] && [ -n "$times" ] || continue
    echo "$config $stats $times" | awk -v bytes=65536 '{
      printf "%s|%.0f|%.2f|%.2f|%.1f|%.1f\n", $1, $4 / $5, $4 / bytes, $3 / bytes,
        ($7 + $8) * 1e6 / bytes, $6
    }' >>"$scratch/measured"
  done
}

wanted=" $* "
while IFS='|' read -r config params driver config_faults; do
  [ $# -eq 0 ] || [[ "$wanted" == *" $config "* ]] || continue
  run_config "$config" "$(echo $params)" "$(echo $driver)" "$(echo $config_faults)"
done <<<"$configs_table"

# The measurements; with CD64_VM_DOC=FILE also appended to FILE as a section.
if [ -s "$scratch/measured" ]; then
  {
    echo
    echo "## The parallel port on a real kernel"
    echo
    echo "Measured by \`scripts/test-vm.sh\` (tests/vm/run_vm_cases.sh) on $(date -u +%Y-%m-%d): \`cd64-lpt -t -loadrom\` of a 64 KiB ROM in a QEMU $(qemu-system-x86_64 --version | awk 'NR == 1 {print $4}') guest ($accel) with Debian's kernel $(basename "$vmlinuz" | sed 's/vmlinuz-//'), its port wired to \`cd64-sim serve\` (busy 1: two status reads a byte). Port accesses are those that reached the device; ioctls are those QEMU's hardware-mode port made of ppdev for them (a control write that turns the lines is two). Under emulation every figure is far from a real PC's; the ratios between the boots are what carries over."
    echo
    echo "| boot | port accesses/s | port accesses per ROM byte | QEMU ppdev ioctls per ROM byte | guest CPU µs per ROM byte | seconds attached |"
    echo "|---|---|---|---|---|---|"
    awk -F'|' '{ printf "| %s | %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5, $6 }' "$scratch/measured"
    awk -F'|' -f "$here/measured_ratios.awk" "$scratch/measured"
  } >"$scratch/measured.md"
  cat "$scratch/measured.md"
  [ -z "${CD64_VM_DOC:-}" ] || cat "$scratch/measured.md" >>"$CD64_VM_DOC"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "all cases passed"
