#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The parallel-port drivers and the set-user-ID privilege drop on a real
# kernel: cd64-lpt and cd64 in a QEMU guest running Debian's stock kernel,
# its parallel port wired to the simulated CD64 (tests/vm/run_vm_cases.sh).
#
#   scripts/test-vm.sh [CONFIG...]    every boot, or only those named
#   scripts/test-vm.sh --faulty-build a copy of the source whose ppdev driver
#                                     writes control before direction must
#                                     fail the ppdev boot; status 0 when it does
#
# Installs what it needs (QEMU, busybox, the kernel into a cache folder, not
# /boot) and builds into build/. The guest runs under TCG unless
# CD64_VM_ACCEL names another accelerator.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(uname -s)/$(uname -m)" != Linux/x86_64 ]; then
  echo "test-vm: skipped: the guest runs this machine's x86-64 Linux programs, and this is $(uname -s)/$(uname -m)"
  exit 0
fi
scripts/install-deps.sh
packages=()
command -v qemu-system-x86_64 >/dev/null || packages+=(qemu-system-x86)
[ -x /bin/busybox ] && /bin/busybox --list | grep -qx setpriv || packages+=(busybox-static)
command -v cpio >/dev/null || packages+=(cpio)
. scripts/debian-packages.sh
install_debian_packages ${packages[@]+"${packages[@]}"}
# The kernel comes from the package linux-image-amd64 depends on.
if ! apt-cache depends linux-image-amd64 2>/dev/null | grep -q 'Depends: linux-image-[0-9]'; then
  as_root apt-get -o DPkg::Lock::Timeout=600 update -q
fi
jobs=${CD64_JOBS:-$(nproc)}
targets=(cd64 cd64-lpt cd64-sim guest_port_tool cd64_qemu_port_bridge)

build_for_vm() {
  cmake -S "$1" -B "$2" -G Ninja -DCD64_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$2" -j "$jobs" --target "${targets[@]}"
}

if [ "${1:-}" = --faulty-build ]; then
  copy=$(mktemp -d "${TMPDIR:-/tmp}/cd64-faulty.XXXXXX")
  trap 'rm -rf "$copy"' EXIT
  git ls-files -z | xargs -0 cp --parents -t "$copy"
  patch -d "$copy" -p1 --quiet <tests/vm/ppdev-control-before-direction.patch
  build_for_vm "$copy" "$copy/build"
  if tests/vm/run_vm_cases.sh "$copy/build" ppdev; then
    echo "test-vm: the faulty build passed the ppdev boot: the test does not see the fault"
    exit 1
  fi
  echo "test-vm: the faulty build failed the ppdev boot, as it must"
  exit 0
fi

build_for_vm . build
exec tests/vm/run_vm_cases.sh build "$@"
