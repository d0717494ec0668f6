# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that install what they need from Debian's archive.
# as_root runs a command as root (through sudo when not root already);
# install_debian_packages installs the packages named, if any, waiting out
# another dpkg that holds the lock.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_debian_packages() {
  [ "$#" -gt 0 ] || return 0
  echo "installing: $*"
  as_root apt-get -o DPkg::Lock::Timeout=600 update -q
  as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=600 install -y -q "$@"
}
