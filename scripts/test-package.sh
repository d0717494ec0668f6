#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from a copy of this tree in build-package/, and
# checks it as a user of it would meet it: lintian finds no error and no
# warning; it carries the version the programs report, Depends from the
# libraries they link, no set-user-ID bit and no privilege; installed with
# dpkg -i, every program answers --version, man finds every page by its
# name and bash-completion every completion by the program's name; removed
# with dpkg -r, nothing of it is left. Installs what building and checking a
# package needs; dpkg needs root (or sudo). A machine with a cd64 package of
# its own installed is left alone: the install steps are then skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

. scripts/debian-packages.sh
needed=()
for package in debhelper dpkg-dev fakeroot lintian; do
  dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q ' installed$' || needed+=("$package")
done
install_debian_packages ${needed[@]+"${needed[@]}"}

fail() {
  echo "test-package: $*" >&2
  exit 1
}

# dpkg-buildpackage writes beside the tree it builds: a copy of the tracked
# and new files, in a folder git ignores, keeps this tree clean.
version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
work=build-package
rm -rf "$work"
mkdir -p "$work/cd64-$version"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' path; do
      [ -e "$path" ] || [ -L "$path" ] && printf '%s\0' "$path"
    done | tar --null -T - -cf - | tar -xf - -C "$work/cd64-$version"
else
  tar --exclude=./.git --exclude='./build*' --exclude=./demo --exclude=./fuzz/work -cf - . |
    tar -xf - -C "$work/cd64-$version"
fi
echo "building cd64_${version}_$arch.deb in $work/"
(cd "$work/cd64-$version" && dpkg-buildpackage -us -uc -b -j"${CD64_JOBS:-$(nproc)}") \
  >"$work/build.log" 2>&1 || {
  tail -40 "$work/build.log"
  fail "dpkg-buildpackage failed; the whole log is $work/build.log"
}
deb=$work/cd64_${version}_$arch.deb

echo "lintian:"
lintian --fail-on error,warning --display-info "$work/cd64_${version}_$arch.changes" ||
  fail "lintian found an error or a warning"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Depends) == *libc6* ]] || fail "Depends holds no libc6: shlibs were not computed"
[[ $(field Recommends) == *mupen64plus-data* ]] || fail "no Recommends: mupen64plus-data"
# Modes as dpkg-deb lists them: no s, S, t or T anywhere.
if dpkg-deb -c "$deb" | awk '{ print $1 }' | grep -q '[sStT]'; then
  fail "a file of the package carries a set-user-ID, set-group-ID or sticky bit"
fi
control=$(mktemp -d)
trap 'rm -rf "$control"' EXIT
dpkg-deb -e "$deb" "$control"
if grep -lE 'setcap|chmod|dpkg-statoverride' "$control"/* 2>/dev/null; then
  fail "a maintainer script gives the programs privilege"
fi

if dpkg-query -W -f='${Status}\n' cd64 2>/dev/null | grep -q ' installed$'; then
  echo "test-package: this machine has a cd64 package installed; not installing over it"
  exit 0
fi

# The package's own paths (files, links, folders), and what of them and of
# anything named for cd64 the system holds before the install.
mapfile -t paths < <(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||' | grep -v '^$')
snapshot() {
  for path in "${paths[@]}"; do
    [ -e "$path" ] || [ -L "$path" ] && echo "$path"
  done
  find /usr /etc /var/lib/dpkg/info -xdev -name '*cd64*' 2>/dev/null
}
before=$(snapshot | LC_ALL=C sort -u)
for path in "${paths[@]}"; do
  if { [ -e "$path" ] || [ -L "$path" ]; } && ! [ -d "$path" ]; then
    fail "$path is already on this machine; the package would overwrite it"
  fi
done

# dpkg takes its lock at once or fails; another install may hold it a while.
dpkg_waiting() {
  local tries=0 log
  log=$(mktemp)
  until as_root dpkg "$@" >"$log" 2>&1; do
    if grep -q 'dpkg frontend lock\|dpkg status database is locked' "$log" && [ $((tries += 1)) -lt 120 ]; then
      sleep 5
      continue
    fi
    cat "$log"
    rm -f "$log"
    return 1
  done
  cat "$log"
  rm -f "$log"
}

installed_checks() {
  local path name out
  for path in "${paths[@]}"; do
    case $path in
      /usr/bin/*)
        name=${path##*/}
        out=$("$path" --version) || fail "$name --version failed"
        [[ $out == "$name $version" || $out == "$name $version "* ]] ||
          fail "$name --version says '$out', the package is $version"
        echo "  $out"
        ;;
      /usr/share/man/man*/*.gz)
        name=${path##*/}
        name=${name%.*.gz}
        out=$(man -w "$name") || fail "man -w $name finds no page"
        # cd64-lpt's page is a link, which man -w follows.
        [ "$(realpath "$out")" = "$(realpath "$path")" ] || fail "man -w $name finds $out, not $path"
        echo "  man -w $name: $out"
        ;;
      /usr/share/bash-completion/completions/*)
        name=${path##*/}
        # The loader's status is 124 when it has loaded a completion.
        out=$(bash -c 'source /usr/share/bash-completion/bash_completion
          _completion_loader "$1"; complete -p "$1"' complete "$name") ||
          fail "bash-completion loads no completion for $name"
        [[ $out == *" -F _"* ]] || fail "the completion of $name is '$out'"
        echo "  $out"
        ;;
    esac
  done
}

echo "dpkg -i $deb"
dpkg_waiting -i "$deb" || fail "dpkg -i failed"
status=0
(installed_checks) || status=1
echo "dpkg -r cd64"
dpkg_waiting -r cd64 || fail "dpkg -r failed"
[ "$status" -eq 0 ] || fail "the installed package failed a check (above)"

if dpkg-query -W -f='${Status}\n' cd64 2>/dev/null | grep -qv 'not-installed'; then
  fail "dpkg still knows cd64 after dpkg -r: $(dpkg-query -W -f='${Status}' cd64)"
fi
after=$(snapshot | LC_ALL=C sort -u)
if [ "$before" != "$after" ]; then
  diff <(echo "$before") <(echo "$after") >&2 || true
  fail "the removal left the system other than it was before the install (diff above)"
fi
echo "test-package: $deb built, lintian-clean, installed, checked and removed without a trace"
