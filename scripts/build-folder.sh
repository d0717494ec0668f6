# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that build (demo.sh, test.sh, bench/run.sh), from
# the checkout's top folder. A checkout moved or copied after a build holds
# build folders whose CMakeCache.txt names the old place, which CMake then
# refuses ("CMakeCache.txt directory ... is different"): such a folder is
# generated, belongs to the old place, and is made afresh here.

# own_build_folder DIR: after it DIR is absent, or a build folder of this
# checkout. A symbolic link is removed, never what it points to.
own_build_folder() {
  local dir=$1 home
  [ -f "$dir/CMakeCache.txt" ] || return 0
  home=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$dir/CMakeCache.txt")
  if [ "$home" = "$(pwd)" ] || [ "$home" = "$(pwd -P)" ]; then
    return 0
  fi
  printf '%s was built from %s, not from this checkout (%s): making it afresh.\n' \
    "$dir" "${home:-another folder}" "$(pwd)"
  if [ -L "$dir" ]; then
    rm -- "$dir"
  else
    rm -rf -- "$dir"
  fi
}
